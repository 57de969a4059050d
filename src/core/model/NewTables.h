#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The tables one command creates, as a unit: each is built and filled under a private name beside its
// place and named only complete (CreateFilledTable); after a failure Remove() takes every one made so far
// away again, so none of them stays behind. A year's creation and the rollover's new year go through it.
class TNewTables {
public:
    // Creates the table with its first rows when it is missing; answers whether this call made it (false:
    // it was there, or another workstation made it at the same moment). A table that took its name before a
    // later step failed counts as made.
    bool Create(const QString& file, const QString& createFormat,
                const std::function<void(const QString& file)>& fill = {});

    // After a failure: removes every table made, with its index files. Answers what could not be removed,
    // one line each (empty when all went).
    QString Remove();

private:
    QStringList made_; // as spelt on disk
};
