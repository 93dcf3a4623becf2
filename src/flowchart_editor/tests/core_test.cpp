#include <gtest/gtest.h>

#include "flowchart_editor/flowchart_editor.h"
