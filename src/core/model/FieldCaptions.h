#pragma once

#include <QString>
#include <Qt>

// Column captions of the pick lists. The caption of FIRMA depends on the program's table prefix:
// "Mandantenbezeichnung" for 'A', "Lieferfirma" for 'F'. The one-argument form takes SysRec.FilePrefix.
QString GetFieldCaption(const QString& fieldName);
QString GetFieldCaption(const QString& fieldName, QChar tablePrefix);
// Centred for KART and FNR, right-aligned for KNR, KBR, KNE and GNR, else left-aligned.
Qt::Alignment GetFieldAlignment(const QString& fieldName);
