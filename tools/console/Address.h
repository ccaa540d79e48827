// Configuration object addresses as the command line writes them.
//
//   0        adapter 0
//   0:0      channel 0 of adapter 0                (adapter:channel)
//   0:0:3    device 3 on that channel               (adapter:channel:device)
//   0/1      array 1 of adapter 0                   (adapter/array)
//   0/1/1    logical drive 1 of that array          (adapter/array/logicalDrive)
//
// Every id is decimal, 0 to 254: 255 is the library's "none" and cannot be written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/Addr.h"

namespace kelpra::tool {

// The forms an argument may take, as bits so that a command can accept several.
enum AddressForm : unsigned {
    kAdapterForm = 1u << 0,
    kChannelForm = 1u << 1,
    kDeviceForm = 1u << 2,
    kArrayForm = 1u << 3,
    kLogicalForm = 1u << 4,
};

// The address written in `text`, or nothing with the reason in `error`.
std::optional<Addr> parseAddress(std::string_view text, std::string& error);

// Like parseAddress, and the address must have one of the forms in `allowed`.
std::optional<Addr> parseAddress(std::string_view text, unsigned allowed, std::string& error);

// The text form of an address (the inverse of parseAddress); "?" for an address that has no
// written form.
std::string formatAddress(const Addr& address);

// What the forms in `allowed` look like, for messages: "a device (adapter:channel:device)".
std::string describeForms(unsigned allowed);

}  // namespace kelpra::tool
