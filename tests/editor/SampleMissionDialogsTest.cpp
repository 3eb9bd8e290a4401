/*
 * Reads the sample mission scripts, turns each into its binary form, loads that into an editor
 * document and opens the settings of the first node met of each class. An immediate OK must leave
 * the node's description lines unchanged, which shows that the dialog reads and writes the same
 * values. The set of classes seen spans all the files, so a class is tried once however many
 * missions use it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/Document.h"
#include "editor/graph/EditNode.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "platform/mfc/Prompt.h"
#include "tools/script/ScriptSource.h"

// A double click on a node of each class in the sample missions opens its dialog with the values the
// mission holds: OK at once redraws the same lines. A node without a dialog says so (the rush start says
// nothing).
TEST(SampleMissionDialogs, OkOnANodeOfEachClassKeepsItsLines)
{
    int dialogs = 0;
    std::set<std::u16string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VR_DATA_DIR) / "scripts"))
    {
        // Binary mode keeps the bytes as they are, without line-end translation.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kxScript script;
        std::string error;
        ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
        const std::vector<std::uint8_t> bytes = WriteScript(script);
        CLinkweaveDoc doc;
        kxMemoryStream input(u"Scripts\\Sample.kxScript", bytes);
        ASSERT_TRUE(doc.Read(input)) << entry.path();
        for (kxEditNode* node : doc.nodes)
        {
            std::u16string className;
            // The insert reports false for a class already tried, in this mission or an earlier
            // one.
            if (!seen.insert(node->GetRuntimeObject()->GetTypeName(className)).second)
            {
                continue;
            }
            const auto* described = static_cast<const kxEditRuntimeNode*>(node);
            // Copied before the dialog opens, since OK redraws the lines.
            std::vector<std::u16string> before;
            for (std::int32_t i = 0; i < described->Lines().GetCount(); ++i)
            {
                before.push_back(described->Lines().Line(i));
            }
            // A new script for each node, so its captions and boxes count for that node alone. The
            // queued OK stays unused when no dialog opens.
            DialogScript user;
            user.Then([](wxDialog& dialog) { Click(dialog, IDOK); });
            const bool changed = node->EditSettings(nullptr);
            const std::string name = entry.path().filename().string() + " " + platform::Utf8FromUtf16(node->Title());
            // A node with a dialog gives one caption and true; a node without one gives no caption
            // and false.
            EXPECT_EQ(changed, user.captions.size() == 1u) << name;
            dialogs += static_cast<int>(user.captions.size());
            // The loop also passes when there is no box at all, which covers the rush start.
            for (const ShownBox& box : user.boxes)
            {
                EXPECT_EQ(box.text, "No settings available for this object.") << name;
            }
            for (std::size_t i = 0; i < before.size(); ++i)
            {
                EXPECT_EQ(platform::Utf8FromUtf16(described->Lines().Line(static_cast<std::int32_t>(i))),
                          platform::Utf8FromUtf16(before[i]))
                    << name;
            }
        }
    }
    // Without this lower bound an empty folder, or nodes that open no dialogs, would pass
    // unnoticed.
    EXPECT_GT(dialogs, 25);
}
