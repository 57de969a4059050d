#pragma once
#include "shell/Top.h"
