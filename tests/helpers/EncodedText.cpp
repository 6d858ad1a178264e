/*
 * Turns wide test text into the bytes that a file in a given encoding would hold. Code-page
 * encodings go through WideCharToMultiByte, and UTF-16 is written unit by unit in the chosen byte
 * order.
 */
#include "EncodedText.h"

#include "support/TextStream.h"

static std::string Convert(const std::wstring& text, UINT codePage) {
    if (text.empty())
        return std::string();
    // The first call passes a null buffer, so it only returns the byte count, which sizes result
    // for the second call.
    int bytes = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                    nullptr);
    std::string result((size_t)bytes, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &result[0], bytes, nullptr,
                        nullptr);
    return result;
}

std::string ToAnsi(const std::wstring& text) {
    return Convert(text, CP_ACP);
}

std::string EncodeText(const std::wstring& text, UINT encoding, bool withMark) {
    std::string bytes;
    switch (encoding) {
    case TEXT_UTF8:
        if (withMark)
            bytes = "\xEF\xBB\xBF";
        return bytes + Convert(text, CP_UTF8);
    case TEXT_UTF16LE:
    case TEXT_UTF16BE: {
        bool big = encoding == TEXT_UTF16BE;
        if (withMark)
            bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        // Each UTF-16 unit becomes two bytes. For example, 0x00E9 gives E9 00 in little-endian
        // order and 00 E9 in big-endian order.
        for (wchar_t unit : text) {
            char low = (char)(unit & 0xFF);
            char high = (char)((unit >> 8) & 0xFF);
            bytes += big ? high : low;
            bytes += big ? low : high;
        }
        return bytes;
    }
    default:
        return ToAnsi(text);
    }
}
