/*
 * Gives the nodes for the screen image, time scale, script clean-up and script link their summary
 * lines and their settings dialogs. Each constructor sets the number of lines before it calls
 * Describe, which fills them by index from the node's current values. Each dialog copies the
 * node's values in Read, exchanges them with numbered controls in DoDataExchange and stores them
 * in Write, so a new setting needs a control in the template and a line in all three methods.
 */
#include "editor/graph/ScreenScriptEditors.h"

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

const kxDialogTemplate& ScreenImageResource()
{
    static const kxDialogTemplate resource{
        235,
        u"Screen Image",
        {Edit(1100, u"Fade in:"), Edit(1101, u"Wait:"), Edit(1102, u"Fade out:"),
         Row({Edit(1103, u"Color:"), Edit(1104), Edit(1105), Edit(1106)}), Edit(1111, u"Image"),
         Edit(1112, u"Shader"), Check(1033, u"Link FX Volume"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& TimeScalarResource()
{
    static const kxDialogTemplate resource{
        243,
        u"Time Scalar",
        {Edit(1100, u"Fade in:"), Edit(1101, u"Wait:"), Edit(1102, u"Fade out:"), Edit(1103, u"Scalar"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& ScriptCleanResource()
{
    static const kxDialogTemplate resource{236, u"Script Clean", {Check(1042, u"Clean World"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& ScriptLinkResource()
{
    static const kxDialogTemplate resource{237, u"Script Link", {Edit(1100), OkCancel()}};
    return resource;
}

} // namespace

kxEditScreenImage::kxEditScreenImage()
{
    lines.SetCount(2);
    Describe();
}

void kxEditScreenImage::Describe()
{
    // The format is narrow but the name is UTF-16: FormatWide's %s takes a char16_t pointer here,
    // unlike the %s of printf.
    lines.SetLine(FormatWide("Image: %s", imageName.c_str()), 0);
    lines.SetLine(FormatWide("Wait: %.2f", static_cast<double>(wait)), 1);
    SetBluePair(*this);
}

bool kxEditScreenImage::EditSettings(CWnd*)
{
    return RunSettingsDialog<CScreenImageDialog>(*this);
}

kxEditTimeScalar::kxEditTimeScalar()
{
    lines.SetCount(2);
    Describe();
    linksToAny = true;
}

void kxEditTimeScalar::Describe()
{
    // Two decimals are for display only: a scalar of 0.5 reads "Scalar = 0.50", and 0.004 reads
    // "Scalar = 0.00" while the node keeps the exact value.
    lines.SetLine(FormatWide("Scalar = %.2f", static_cast<double>(scalar)), 0);
    lines.SetLine(FormatWide("Wait = %.2f", static_cast<double>(wait)), 1);
    SetBluePair(*this);
}

bool kxEditTimeScalar::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTimeScalarDialog>(*this);
}

kxEditScriptClean::kxEditScriptClean()
{
    SetTitle(u"Script Clean");
    lines.SetCount(1);
    Describe();
    linksToAny = true;
}

void kxEditScriptClean::Describe()
{
    // The text from BoolText lives until the whole statement ends, so its c_str() pointer is still
    // valid while FormatWide reads it.
    lines.SetLine(FormatWide("CleanWorld = %s", BoolText(cleanWorld != 0).c_str()), 0);
    SetBluePair(*this);
}

bool kxEditScriptClean::EditSettings(CWnd*)
{
    return RunSettingsDialog<CScriptCleanDialog>(*this);
}

kxEditScriptLink::kxEditScriptLink()
{
    lines.SetCount(1);
    Describe();
    linksToAny = true;
}

void kxEditScriptLink::Describe()
{
    // The name is set directly and not used as a format, so a percent sign in it shows as it is.
    lines.SetLine(scriptName, 0);
    SetBluePair(*this);
}

bool kxEditScriptLink::EditSettings(CWnd*)
{
    return RunSettingsDialog<CScriptLinkDialog>(*this);
}

CScreenImageDialog::CScreenImageDialog() : CDialog(ScreenImageResource())
{
}

void CScreenImageDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, fadeIn);
    DDX_Text(exchange, 1101, wait);
    DDX_Text(exchange, 1102, fadeOut);
    // The four edits are reached by counting up from 1103, so their numbers must stay consecutive
    // and in the order red, green, blue, alpha that Read and Write use: i = 2 gives 1105, the blue
    // edit.
    for (int i = 0; i < 4; ++i)
    {
        DDX_Text(exchange, 1103 + i, colour[i]);
    }
    DDX_Text(exchange, 1111, image);
    DDX_Text(exchange, 1112, shader);
    DDX_Check(exchange, 1033, linkFxVolume);
}

void CScreenImageDialog::Read(const kxEditScreenImage& node)
{
    fadeIn = node.fadeIn;
    wait = node.wait;
    fadeOut = node.fadeOut;
    // The members hold the 0 to 255 scale of the edits, not the node's own. ShownComponent here
    // and StoredComponent in Write must stay paired; with one of them missing, opening the dialog
    // and pressing OK would change the colour.
    colour[0] = ShownComponent(node.colour.r);
    colour[1] = ShownComponent(node.colour.g);
    colour[2] = ShownComponent(node.colour.b);
    colour[3] = ShownComponent(node.colour.a);
    image = node.imageName;
    shader = node.effectName;
    linkFxVolume = CheckOf(node.fadeSound);
}

void CScreenImageDialog::Write(kxEditScreenImage& node) const
{
    node.fadeIn = fadeIn;
    node.wait = wait;
    node.fadeOut = fadeOut;
    node.colour = Colour{StoredComponent(colour[0]), StoredComponent(colour[1]), StoredComponent(colour[2]),
                         StoredComponent(colour[3])};
    node.imageName = image;
    node.effectName = shader;
    node.fadeSound = FlagOf(linkFxVolume);
}

CTimeScalarDialog::CTimeScalarDialog() : CDialog(TimeScalarResource())
{
}

void CTimeScalarDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, fadeIn);
    DDX_Text(exchange, 1101, wait);
    DDX_Text(exchange, 1102, fadeOut);
    DDX_Text(exchange, 1103, scalar);
}

void CTimeScalarDialog::Read(const kxEditTimeScalar& node)
{
    fadeIn = node.fadeIn;
    wait = node.wait;
    fadeOut = node.fadeOut;
    scalar = node.scalar;
}

void CTimeScalarDialog::Write(kxEditTimeScalar& node) const
{
    node.fadeIn = fadeIn;
    node.wait = wait;
    node.fadeOut = fadeOut;
    node.scalar = scalar;
}

CScriptCleanDialog::CScriptCleanDialog() : CDialog(ScriptCleanResource())
{
}

void CScriptCleanDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1042, cleanWorld);
}

void CScriptCleanDialog::Read(const kxEditScriptClean& node)
{
    // The member is an int because DDX_Check exchanges a check state; CheckOf makes it from the
    // node's flag and FlagOf turns it back in Write.
    cleanWorld = CheckOf(node.cleanWorld);
}

void CScriptCleanDialog::Write(kxEditScriptClean& node) const
{
    node.cleanWorld = FlagOf(cleanWorld);
}

CScriptLinkDialog::CScriptLinkDialog() : CDialog(ScriptLinkResource())
{
}

void CScriptLinkDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, script);
}

void CScriptLinkDialog::Read(const kxEditScriptLink& node)
{
    script = node.scriptName;
}

void CScriptLinkDialog::Write(kxEditScriptLink& node) const
{
    node.scriptName = script;
}
