/*
 * Checks the title, lines and other starting state of newly made screen image, time scalar, script
 * clean and script link nodes, handing each expected case to the shared ExpectNewNode.
 */
#include <gtest/gtest.h>

#include "GraphFixture.h"
#include "editor/graph/ScreenScriptEditors.h"

TEST(ScreenScriptEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Screen Image", u"", {u"Image: ", u"Wait: 10000.00"}, true, {true, false, false, false}, false},
        {u"Time Scalar", u"", {u"Scalar = 1.00", u"Wait = 10.00"}, true, {true, false, false, false}, true},
        {u"Script Clean", u"Script Clean", {u"CleanWorld = True"}, true, {true, false, false, false}, true},
        {u"Script Link", u"", {u""}, true, {true, false, false, false}, true},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}
