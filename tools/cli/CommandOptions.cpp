/*
 * Builds the argument checks and answer pieces the subcommands share. An address is parsed twice:
 * by the validator while the command line is parsed, which keeps only the error text, and by
 * addressOf, which turns the checked text into an Addr. Between the two it stays a string in
 * Arguments.
 */
#include "tools/cli/CommandOptions.h"

#include <optional>
#include <stdexcept>

#include "tools/console/Address.h"

namespace kelpra::tool {

// Named "address:" and the kinds taken, for the completion script, which offers the machine's
// addresses of those kinds.
CLI::Validator addressCheck(unsigned forms) {
    // kAdapterForm | kDeviceForm gives the name "address:adapter device"; valueWords in the
    // completion reads the kinds back from behind the colon.
    std::string kinds;
    for (const auto& [form, kind] : {std::pair{kAdapterForm, "adapter"}, std::pair{kChannelForm, "channel"},
                                     std::pair{kDeviceForm, "device"}, std::pair{kArrayForm, "array"},
                                     std::pair{kLogicalForm, "logical"}}) {
        if (forms & form)
            kinds += std::string(kinds.empty() ? "" : " ") + kind;
    }
    return CLI::Validator(
        [forms](std::string& text) {
            // CLI11 takes an empty string as a pass and any other as the error to report.
            std::string error;
            return parseAddress(text, forms, error) ? std::string() : error;
        },
        "", "address:" + kinds);
}

void addAddress(CLI::App& sub, Arguments& args, const char* name, unsigned forms) {
    sub.add_option(name, args.address, "Address of " + describeForms(forms))
        ->required()
        ->type_name("")
        ->check(addressCheck(forms));
}

Addr addressOf(const std::string& text) {
    std::string error;
    std::optional<Addr> address = parseAddress(text, error);
    if (!address)
        throw std::logic_error("unchecked address " + text);
    return *address;
}

void addChoice(CLI::App& sub, Arguments& args, const char* name, std::vector<std::string> choices) {
    sub.add_option(name, args.value)->required()->type_name("")->check(CLI::IsMember(std::move(choices)));
}

Outcome done(Ret ret, std::string text) {
    Outcome outcome;
    outcome.ret = ret;
    outcome.text = std::move(text);
    return outcome;
}

void defineAdapter(CLI::App& sub, Arguments& args) { addAddress(sub, args, "ADAPTER", kAdapterForm); }

}  // namespace kelpra::tool
