// The engine functions this module calls. The module links no engine code:
// each name is bound from the program that loads it.
#pragma once

#include "encodings.h"
#include "i_actions.h"
#include "i_globals.h"
#include "i_installer_db.h"
#include "i_license_list.h"
#include "installer_common.h"
