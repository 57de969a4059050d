#pragma once
#include "vat/A.h"
