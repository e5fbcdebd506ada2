#pragma once
#include "core/oauth/OAuthInfo.h"
