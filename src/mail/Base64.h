#pragma once
// Base64 now lives in base; this header only keeps the SMTP client building
// until its include is switched over, and then goes.
#include "base/Base64.h"
