#include "client/tests/support/FakeWizardDelegate.h"
