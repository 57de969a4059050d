#pragma once
#include "reports/B.h"
