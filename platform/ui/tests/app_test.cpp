#include "platform/ui/test/test_app.h"
