/*
 * Runs expat over a document in memory and hands each element start to the reader's OnElement as
 * UTF-16 text. Parse passes the reader as expat's user data, which is how the plain callback
 * OnStart finds its way back to the object.
 */
#include "engine/render/formats/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>

#include "platform/core/CodePage.h"

namespace
{

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    std::vector<kxXmlAttribute> list;
    // Expat gives names and values in alternating entries, ended by a null name.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
    {
        list.push_back({platform::Utf16FromUtf8(a[0]), platform::Utf16FromUtf8(a[1])});
    }
    static_cast<kxXmlReader*>(user)->OnElement(platform::Utf16FromUtf8(name), list);
}

void XMLCALL OnEnd(void*, const XML_Char*) {}

} // namespace

bool kxXmlReader::Parse(const void* bytes, std::size_t size)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
    {
        return false;
    }
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    // Fed in pieces that fit the parser's int lengths; the result is the same as in one call.
    const auto* at = static_cast<const char*>(bytes);
    std::size_t left = size;
    bool ok = true;
    // The body runs once even for an empty document, so expat gets its final call and reports the
    // missing root element as an error.
    do
    {
        const std::size_t piece = std::min<std::size_t>(left, INT_MAX / 2);
        left -= piece;
        ok = XML_Parse(parser, at, static_cast<int>(piece), left == 0 ? 1 : 0) != XML_STATUS_ERROR;
        at += piece;
    } while (ok && left > 0);
    XML_ParserFree(parser);
    return ok;
}
