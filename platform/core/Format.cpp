/*
 * Walks a UTF-16 format string, turns each conversion into a Spec of flags, width, precision and
 * length, and hands it to a helper for its kind. Numbers are formatted by snprintf through a
 * rebuilt narrow spec and then widened; strings and characters are padded here. Output goes
 * through one Writer, which enforces the length limit: its false return passes up through the
 * helpers and ends the main loop.
 */
#include "platform/core/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform
{
namespace
{

// Argument size named by the length modifier. None, Int32 and LongDouble end in PutInteger's
// default case, which reads an int.
enum class Length
{
    None,
    Char,     // hh
    Short,    // h
    Long,     // l, w
    LongLong, // ll, I64
    Size,     // z, I (pointer-sized)
    IntMax,   // j
    PtrDiff,  // t
    Int32,    // I32
    LongDouble
};

struct Spec
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    // -1 means not given. Precision needs that kept apart from 0, since %.0s prints nothing while
    // %s prints the whole string.
    int width = -1;
    int precision = -1;
    Length length = Length::None;
};

class Writer
{
public:
    Writer(std::u16string& out, std::size_t maxLength) : out_(out), max_(maxLength) {}

    bool Put(char16_t c)
    {
        // The whole string is measured, so text already in out when formatting began counts
        // towards the limit as well.
        if (out_.size() >= max_)
        {
            return false;
        }
        out_.push_back(c);
        return true;
    }

    bool PutNarrow(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            // The cast keeps bytes from 0x80 up positive; a signed char would sign-extend and turn
            // 0xE9 into 0xFFE9.
            if (!Put(static_cast<unsigned char>(s[i])))
            {
                return false;
            }
        }
        return true;
    }

    bool Pad(int count, char16_t c)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!Put(c))
            {
                return false;
            }
        }
        return true;
    }

private:
    std::u16string& out_;
    std::size_t max_;
};

// Builds the narrow conversion spec that the C library formats numbers with.
std::string NarrowSpec(const Spec& s, const char* lengthMod, char conv)
{
    // Left, width 8 and precision 3 with "ll" and 'd' come out as %-8.3lld.
    std::string f = "%";
    if (s.left)
        f += '-';
    if (s.plus)
        f += '+';
    if (s.space)
        f += ' ';
    if (s.alt)
        f += '#';
    if (s.zero)
        f += '0';
    if (s.width >= 0)
        f += std::to_string(s.width);
    if (s.precision >= 0)
    {
        f += '.';
        f += std::to_string(s.precision);
    }
    f += lengthMod;
    f += conv;
    return f;
}

template <typename T> bool PutNumber(Writer& w, const Spec& s, const char* lengthMod, char conv, T value)
{
    std::string f = NarrowSpec(s, lengthMod, conv);
    char small[128];
    // snprintf returns the full length even when it had to cut the text, so n tells whether the
    // buffer was enough and also sizes the second try, with one byte more for the terminator.
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0)
    {
        return false;
    }
    if (static_cast<std::size_t>(n) < sizeof small)
    {
        return w.PutNarrow(small, static_cast<std::size_t>(n));
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    return w.PutNarrow(big.data(), static_cast<std::size_t>(n));
}

// Reads one integer at the size its modifier names and passes it on as int or long long, signed or
// unsigned to match the conversion. The list comes by reference so that the caller goes on with
// the next argument. One arm of each ?: runs, so one argument is taken.
bool PutInteger(Writer& w, const Spec& s, char conv, va_list& ap)
{
    const bool isSigned = conv == 'd' || conv == 'i';
    switch (s.length)
    {
    case Length::LongLong:
    case Length::IntMax:
        return isSigned ? PutNumber(w, s, "ll", conv, va_arg(ap, long long))
                        : PutNumber(w, s, "ll", conv, va_arg(ap, unsigned long long));
    case Length::Size:
    case Length::PtrDiff:
    case Length::Long:
        // Pointer-sized on this platform; "l" is 32-bit on Windows but callers of the engine pass int.
        if (s.length == Length::Long)
        {
            return isSigned ? PutNumber(w, s, "", conv, static_cast<int>(va_arg(ap, long)))
                            : PutNumber(w, s, "", conv, static_cast<unsigned>(va_arg(ap, unsigned long)));
        }
        return isSigned ? PutNumber(w, s, "ll", conv, static_cast<long long>(va_arg(ap, std::ptrdiff_t)))
                        : PutNumber(w, s, "ll", conv, static_cast<unsigned long long>(va_arg(ap, std::size_t)));
    case Length::Char:
        // Small types arrive promoted to int, so the value is cut back to its own size: %hhd of
        // 255 prints -1 and %hhu of 257 prints 1.
        return isSigned ? PutNumber(w, s, "", conv, static_cast<int>(static_cast<signed char>(va_arg(ap, int))))
                        : PutNumber(w, s, "", conv, static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned))));
    case Length::Short:
        return isSigned ? PutNumber(w, s, "", conv, static_cast<int>(static_cast<short>(va_arg(ap, int))))
                        : PutNumber(w, s, "", conv, static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned))));
    default:
        return isSigned ? PutNumber(w, s, "", conv, va_arg(ap, int)) : PutNumber(w, s, "", conv, va_arg(ap, unsigned));
    }
}

// Strings: precision limits the characters taken, width pads with blanks.
template <typename Ch> bool PutString(Writer& w, const Spec& s, const Ch* text)
{
    // A null string prints as (null) and still obeys precision: %.3s gives "(nu".
    static const Ch nullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (text == nullptr)
    {
        text = nullText;
    }
    std::size_t n = 0;
    // Precision is tested before the character is read, so %.4s never looks past four characters
    // and works on text without a terminator.
    while ((s.precision < 0 || n < static_cast<std::size_t>(s.precision)) && text[n] != 0)
    {
        ++n;
    }
    const int pad = s.width > static_cast<int>(n) ? s.width - static_cast<int>(n) : 0;
    if (!s.left && !w.Pad(pad, s.zero ? u'0' : u' '))
    {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        char16_t c = sizeof(Ch) == 1 ? static_cast<char16_t>(static_cast<unsigned char>(text[i]))
                                     : static_cast<char16_t>(text[i]);
        if (!w.Put(c))
        {
            return false;
        }
    }
    return !s.left || w.Pad(pad, u' ');
}

// Writes the unit even when it is 0 and takes no notice of precision; width 5 adds 4 pad
// characters.
bool PutChar(Writer& w, const Spec& s, char16_t c)
{
    const int pad = s.width > 1 ? s.width - 1 : 0;
    if (!s.left && !w.Pad(pad, s.zero ? u'0' : u' '))
    {
        return false;
    }
    if (!w.Put(c))
    {
        return false;
    }
    return !s.left || w.Pad(pad, u' ');
}

int ReadNumber(const char16_t*& p)
{
    int value = 0;
    while (*p >= u'0' && *p <= u'9')
    {
        // Digits past this bound are consumed but dropped. The largest result is 99999999 * 10 + 9
        // = 999999999, which fits an int.
        if (value < 100000000)
        {
            value = value * 10 + (*p - u'0');
        }
        ++p;
    }
    return value;
}

} // namespace

bool FormatU16V(std::u16string& out, const char16_t* format, va_list args, std::size_t maxLength)
{
    Writer w(out, maxLength);
    if (format == nullptr)
    {
        return true;
    }
    va_list ap;
    // Where va_list is an array type, the parameter is really a pointer and could not bind to
    // PutInteger's va_list&; a local copy can. It also leaves the caller's list where it was.
    va_copy(ap, args);
    bool ok = true;
    for (const char16_t* p = format; *p != 0 && ok; ++p)
    {
        if (*p != u'%')
        {
            ok = w.Put(*p);
            continue;
        }
        const char16_t* start = p;
        ++p;
        if (*p == u'%')
        {
            ok = w.Put(u'%');
            continue;
        }
        Spec s;
        // Flags come in any order and may repeat. A leading 0 is taken here, so %05d sets zero and
        // then width 5, and 42 prints as 00042.
        for (;; ++p)
        {
            if (*p == u'-')
                s.left = true;
            else if (*p == u'+')
                s.plus = true;
            else if (*p == u' ')
                s.space = true;
            else if (*p == u'#')
                s.alt = true;
            else if (*p == u'0')
                s.zero = true;
            else
                break;
        }
        if (*p == u'*')
        {
            s.width = va_arg(ap, int);
            // A negative width argument asks for left alignment: -8 acts as the - flag with width
            // 8.
            if (s.width < 0)
            {
                s.left = true;
                s.width = -s.width;
            }
            ++p;
        }
        else if (*p >= u'1' && *p <= u'9')
        {
            s.width = ReadNumber(p);
        }
        if (*p == u'.')
        {
            ++p;
            if (*p == u'*')
            {
                // A negative argument leaves precision below 0, which the helpers treat as not
                // given. A dot without digits reads as 0 instead.
                s.precision = va_arg(ap, int);
                ++p;
            }
            else
            {
                s.precision = ReadNumber(p);
            }
        }
        if (*p == u'h')
        {
            ++p;
            s.length = Length::Short;
            if (*p == u'h')
            {
                s.length = Length::Char;
                ++p;
            }
        }
        else if (*p == u'l')
        {
            ++p;
            s.length = Length::Long;
            if (*p == u'l')
            {
                s.length = Length::LongLong;
                ++p;
            }
        }
        else if (*p == u'w')
        {
            s.length = Length::Long;
            ++p;
        }
        else if (*p == u'L')
        {
            s.length = Length::LongDouble;
            ++p;
        }
        else if (*p == u'z')
        {
            s.length = Length::Size;
            ++p;
        }
        else if (*p == u'j')
        {
            s.length = Length::IntMax;
            ++p;
        }
        else if (*p == u't')
        {
            s.length = Length::PtrDiff;
            ++p;
        }
        else if (*p == u'I')
        {
            ++p;
            if (p[0] == u'6' && p[1] == u'4')
            {
                s.length = Length::LongLong;
                p += 2;
            }
            else if (p[0] == u'3' && p[1] == u'2')
            {
                s.length = Length::Int32;
                p += 2;
            }
            else
            {
                s.length = Length::Size;
            }
        }
        const char16_t conv = *p;
        switch (conv)
        {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            ok = PutInteger(w, s, static_cast<char>(conv), ap);
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // The Windows runtime's long double is a double; the engine never passes anything wider.
            ok = PutNumber(w, s, "", static_cast<char>(conv), va_arg(ap, double));
            break;
        case u'c':
        case u'C': {
            // %c takes a wide unit, %hc and %C a narrow one. Both arrive as int; the narrow one
            // keeps its low byte.
            const bool narrow = (conv == u'C') != (s.length == Length::Short);
            const int c = va_arg(ap, int);
            ok = PutChar(w, s, narrow ? static_cast<char16_t>(static_cast<unsigned char>(c)) : static_cast<char16_t>(c));
            break;
        }
        case u's':
        case u'S': {
            // The letter sets the default and an h, l or w modifier overrides it, so %ls and %lS
            // are both wide.
            bool narrow = conv == u'S';
            if (s.length == Length::Short)
                narrow = true;
            else if (s.length == Length::Long)
                narrow = false;
            ok = narrow ? PutString(w, s, va_arg(ap, const char*)) : PutString(w, s, va_arg(ap, const char16_t*));
            break;
        }
        case u'p': {
            // A fresh Spec drops the flags and width given in the format: with 8-byte pointers,
            // 0x1234 prints as 0000000000001234.
            Spec ps;
            ps.width = static_cast<int>(sizeof(void*) * 2);
            ps.zero = true;
            ok = PutNumber(w, ps, "ll", 'X', static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(ap, void*))));
            break;
        }
        // Taking the pointer keeps the arguments that follow in step.
        case u'n':
            (void)va_arg(ap, void*);
            break;
        default:
            // Unknown or truncated conversion: copy it out as written.
            for (const char16_t* q = start; q <= p && *q != 0 && ok; ++q)
            {
                ok = w.Put(*q);
            }
            // The format ended inside the conversion. Stepping back lets the loop's ++p land on
            // the terminator again instead of beyond it.
            if (*p == 0)
            {
                --p;
            }
            break;
        }
    }
    va_end(ap);
    return ok;
}

} // namespace platform
