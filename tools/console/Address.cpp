/*
 * Turns command-line address text into an Addr and back. The text is split at its one kind of
 * separator, each piece is checked as an id, and the separator decides which Addr fields the ids
 * fill. The overload with a mask runs the plain parse first, then tests the form of the result
 * against the mask. A new form has to be added to the form bits, to kFormNames and to both type
 * switches together.
 */
#include "tools/console/Address.h"

#include <cstdint>
#include <vector>

namespace kelpra::tool {
namespace {

constexpr uint32_t kLargestId = Addr::kNone - 1;

struct FormName {
    unsigned form;
    const char* text;
};

constexpr FormName kFormNames[] = {
    {kAdapterForm, "an adapter (adapter)"},
    {kChannelForm, "a channel (adapter:channel)"},
    {kDeviceForm, "a device (adapter:channel:device)"},
    {kArrayForm, "an array (adapter/array)"},
    {kLogicalForm, "a logical drive (adapter/array/logicalDrive)"},
};

// One decimal id of 0 to 254; the digits only, nothing around them.
std::optional<uint32_t> parseId(std::string_view text) {
    // Three characters at most keep the value below 1000, so the sum cannot overflow. Leading
    // zeros count towards the length: "007" is 7, "0007" is refused.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > kLargestId)
        return std::nullopt;
    return value;
}

// The pieces of `text` between the separators; one piece when there is no separator.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        // Empty pieces are kept, so that parseId refuses a missing id: "0:" gives "0" and "", and
        // an empty text gives one empty piece.
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

unsigned formOf(const Addr& address) {
    switch (address.getType()) {
        case AddrType::ADAPTER:
            return kAdapterForm;
        case AddrType::CHANNEL:
            return kChannelForm;
        case AddrType::DEVICE:
            return kDeviceForm;
        case AddrType::ARRAY:
            return kArrayForm;
        case AddrType::LOGICAL:
            return kLogicalForm;
        case AddrType::INVALID:
            break;
    }
    // 0 shares no bit with any mask, so the masked parseAddress refuses an invalid address
    // whatever is allowed.
    return 0;
}

}  // namespace

std::optional<Addr> parseAddress(std::string_view text, std::string& error) {
    const bool hasColon = text.find(':') != std::string_view::npos;
    const bool hasSlash = text.find('/') != std::string_view::npos;
    const std::string quoted = "'" + std::string(text) + "'";
    if (hasColon && hasSlash) {
        error = quoted + " mixes ':' and '/'; write adapter:channel:device or adapter/array/logicalDrive";
        return std::nullopt;
    }
    const std::vector<std::string_view> pieces = split(text, hasSlash ? '/' : ':');
    // Must stay ahead of the loop below, which stores one id per piece in an array of three.
    if (pieces.size() > 3) {
        error = quoted + " has more than three ids";
        return std::nullopt;
    }
    // Ids that are not written stay kNone, which is how a shorter form is told apart: "0:3" leaves
    // {0, 3, kNone}, a channel without a device.
    uint32_t ids[3] = {Addr::kNone, Addr::kNone, Addr::kNone};
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::optional<uint32_t> id = parseId(pieces[i]);
        if (!id) {
            error = pieces.size() == 1 ? quoted : quoted + ": '" + std::string(pieces[i]) + "'";
            error += " is not an id (decimal, 0 to 254)";
            return std::nullopt;
        }
        ids[i] = *id;
    }
    // Addr takes adapter, array, logical drive, channel, device in that order, so "0/1/2" fills
    // the second and third arguments and "0:1:2" the last two.
    if (hasSlash)
        return Addr(ids[0], ids[1], ids[2], Addr::kNone, Addr::kNone);
    return Addr(ids[0], Addr::kNone, Addr::kNone, ids[1], ids[2]);
}

std::optional<Addr> parseAddress(std::string_view text, unsigned allowed, std::string& error) {
    std::optional<Addr> address = parseAddress(text, error);
    if (!address)
        return std::nullopt;
    if ((formOf(*address) & allowed) == 0) {
        error = "'" + std::string(text) + "' is not " + describeForms(allowed);
        return std::nullopt;
    }
    return address;
}

std::string formatAddress(const Addr& address) {
    const std::string adapter = std::to_string(address.getAdapterID());
    switch (address.getType()) {
        case AddrType::ADAPTER:
            return adapter;
        case AddrType::CHANNEL:
            return adapter + ":" + std::to_string(address.getChannelID());
        case AddrType::DEVICE:
            return adapter + ":" + std::to_string(address.getChannelID()) + ":" + std::to_string(address.getDeviceID());
        case AddrType::ARRAY:
            return adapter + "/" + std::to_string(address.getArrayID());
        case AddrType::LOGICAL:
            return adapter + "/" + std::to_string(address.getArrayID()) + "/" +
                   std::to_string(address.getLogicalDriveID());
        case AddrType::INVALID:
            break;
    }
    return "?";
}

std::string describeForms(unsigned allowed) {
    std::vector<const char*> names;
    for (const FormName& name : kFormNames) {
        if (allowed & name.form)
            names.push_back(name.text);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last name is joined with " or ", the ones before it with commas: three forms read
        // "A, B or C", two read "A or B".
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace kelpra::tool
