// Everything of the OSCAR codec in one include.
#pragma once

#include "aimcc/oscar/Bart.h"
#include "aimcc/oscar/Admin.h"
#include "aimcc/oscar/Bucp.h"
#include "aimcc/oscar/Buddy.h"
#include "aimcc/oscar/ByteStream.h"
#include "aimcc/oscar/Feedbag.h"
#include "aimcc/oscar/Flap.h"
#include "aimcc/oscar/Icbm.h"
#include "aimcc/oscar/Locate.h"
#include "aimcc/oscar/Md5.h"
#include "aimcc/oscar/Oservice.h"
#include "aimcc/oscar/RateLimit.h"
#include "aimcc/oscar/ScreenName.h"
#include "aimcc/oscar/Snac.h"
#include "aimcc/oscar/Tlv.h"
#include "aimcc/oscar/UserInfo.h"
