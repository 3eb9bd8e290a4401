// menu-write: makes the front end's sample pictures.
//   menu-write GAME_FOLDER FONT.TTF
// Writes "Menu\*.KXT" under the game folder (the folder "Menu" must exist): the menus' background and item
// pictures, their glow, the new-career dialog, the option panels' background, the loading pictures and bar,
// the credits and the closing picture. Text is drawn in the font file's face.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/font/FontFace.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/menu/MenuPictures.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: menu-write GAME_FOLDER FONT.TTF\n");
        return 2;
    }
    std::ifstream font(argv[2], std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (!platform::AddFontFile(std::move(bytes), argv[2]))
    {
        std::fprintf(stderr, "menu-write: cannot read the font %s\n", argv[2]);
        return 1;
    }
    const std::u16string folder = platform::Utf16FromUtf8(argv[1]);
    for (const MenuPictureFile& file : MakeMenuPictures())
    {
        std::u16string path = folder + u"/" + file.path;
        for (char16_t& c : path)
        {
            c = c == u'\\' ? u'/' : c;
        }
        const MenuPicture& picture = file.picture;
        if (!SaveKxt(MakeKxt(picture.width, picture.height, picture.Bgra(), false, false), path))
        {
            std::fprintf(stderr, "menu-write: cannot write %s\n", platform::Utf8FromUtf16(path).c_str());
            return 1;
        }
    }
    return 0;
}
