#pragma once
// The editors of the nodes that act on the whole game: a full-screen image that fades in, waits and fades
// out; a change of the game's time scale with its own fades; a clean-up of the running game; and a link
// that starts another mission script. The image's colour is shown from 0 to 255.
#include <cstdint>
#include <string>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SessionNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditScreenImage final : public kxEditBinding<kxScreenImage, &kxEditScreenImageTypeName>
{
public:
    kxEditScreenImage();
    // "Image: %s" and "Wait: %.2f"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditTimeScalar final : public kxEditBinding<kxTimeScalar, &kxEditTimeScalarTypeName>
{
public:
    kxEditTimeScalar();
    // "Scalar = %.2f" and "Wait = %.2f"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditScriptClean final : public kxEditBinding<kxScriptClean, &kxEditScriptCleanTypeName>
{
public:
    kxEditScriptClean();
    // "CleanWorld = %s"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditScriptLink final : public kxEditBinding<kxScriptLink, &kxEditScriptLinkTypeName>
{
public:
    kxEditScriptLink();
    // The script's name as it stands; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

// Dialog 235 "Screen Image": the three times, the colour from 0 to 255, the image, the shader and whether
// the effects' volume follows the fade.
class CScreenImageDialog final : public CDialog
{
public:
    CScreenImageDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditScreenImage& node);
    void Write(kxEditScreenImage& node) const;

    float fadeIn = 0.0f;
    float wait = 0.0f;
    float fadeOut = 0.0f;
    float colour[4] = {};
    std::u16string image;
    std::u16string shader;
    int linkFxVolume = 0;
};

// Dialog 243 "Time Scalar".
class CTimeScalarDialog final : public CDialog
{
public:
    CTimeScalarDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTimeScalar& node);
    void Write(kxEditTimeScalar& node) const;

    float fadeIn = 0.0f;
    float wait = 0.0f;
    float fadeOut = 0.0f;
    float scalar = 0.0f;
};

// Dialog 236 "Script Clean".
class CScriptCleanDialog final : public CDialog
{
public:
    CScriptCleanDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditScriptClean& node);
    void Write(kxEditScriptClean& node) const;

    int cleanWorld = 0;
};

// Dialog 237 "Script Link": the script's name.
class CScriptLinkDialog final : public CDialog
{
public:
    CScriptLinkDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditScriptLink& node);
    void Write(kxEditScriptLink& node) const;

    std::u16string script;
};
