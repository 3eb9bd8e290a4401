#pragma once
// The effect system's XML documents (effect files and fixed-function descriptions) are read whole with
// expat. Only element starts matter to them: a reader gets each element's name and attributes, in document
// order, as wide text.
#include <cstddef>
#include <string>
#include <vector>

struct kxXmlAttribute
{
    std::u16string name;
    std::u16string value;
};

class kxXmlReader
{
public:
    virtual ~kxXmlReader() = default;

    virtual void OnElement(const std::u16string& name, const std::vector<kxXmlAttribute>& attributes) = 0;

    // Parses the whole document; false when it is not well-formed, after the elements read before the
    // error have been handed on.
    bool Parse(const void* bytes, std::size_t size);
};
