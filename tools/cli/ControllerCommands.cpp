/*
 * Sets attendance mode, the defective mark and two channel numbers through the library. The
 * adapter settings report the call's return value alone, while the channel settings read the
 * configuration back afterwards and compare it with what was asked. The define functions put
 * command-line text into the shared Arguments, and the run functions then parse that text again,
 * relying on the validators having accepted it first. The question for set-defective is worded
 * from the configuration document instead.
 */
#include "tools/cli/ControllerCommands.h"

#include <CLI/CLI.hpp>

#include "ops/IRLib.h"
#include "tools/cli/CommandOptions.h"
#include "tools/cli/RaidCommands.h"
#include "tools/console/Address.h"
#include "tools/console/Numbers.h"
#include "tools/view/RetText.h"

namespace kelpra::tool {
namespace {

// An empty string is a CLI11 validator's way of accepting the text. The run functions dereference
// parseSigned32 of the same text without a test, so this check must not accept anything that
// parser refuses.
CLI::Validator signedCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseSigned32(text) ? std::string() : "'" + text + "' is not a decimal number";
        },
        "", "NUMBER");
}

// The channel's value of `field` as the configuration shows it now, read afresh.
std::optional<int32_t> channelValueNow(Session& session, const Addr& address, int32_t ChannelView::*field) {
    // A failed read, a document that does not parse and a channel that is not listed all give
    // nullopt, so the caller handles one case. The member pointer lets both settings share the
    // search.
    std::string document;
    if (!succeeded(readConfiguration(session.lib, document)))
        return std::nullopt;
    std::string error;
    const std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return std::nullopt;
    const ControllerView* controller = view->findController(static_cast<int32_t>(address.getAdapterID()));
    const ChannelView* channel = controller ? controller->findChannel(address) : nullptr;
    if (!channel)
        return std::nullopt;
    return channel->*field;
}

// The controller may accept a channel setting and keep its own: what it holds after decides.
Outcome channelSetting(Session& session, Ret ret, const char* what, int32_t ChannelView::*field) {
    // `ret` is already the result of the library call, made while the caller's arguments were
    // evaluated, so the read below comes after the change.
    const Addr address = addressOf(session.args.address);
    const std::string asked = session.args.value;
    // A refused setting is returned as it is, without reading the configuration.
    Outcome outcome = done(ret, "");
    if (!succeeded(ret))
        return outcome;
    const std::optional<int32_t> now = channelValueNow(session, address, field);
    const std::string subject = std::string(what) + " of channel " + session.args.address;
    // Asked for 7 and reading back 7 is a success; asked for 7 and reading back 6 becomes a
    // shortfall that names both numbers.
    const bool carriedOut = now && std::to_string(*now) == asked;
    if (carriedOut)
        outcome.text = subject + " is " + asked;
    else if (now)
        outcome.shortfall =
            subject + " not changed: the controller accepted " + asked + " but keeps " + std::to_string(*now);
    else
        outcome.shortfall = subject + ": the controller accepted " + asked +
                            " but the configuration read afterwards does not show the channel";
    // `now` is JSON null when the channel could not be read back, which keeps that case apart from
    // a value of 0.
    outcome.data = nlohmann::ordered_json{{"asked", *parseSigned32(asked)},
                                          {"now", now ? nlohmann::ordered_json(*now) : nlohmann::ordered_json()},
                                          {"carriedOut", carriedOut}};
    return outcome;
}

}  // namespace

void defineAttendance(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    addChoice(sub, args, "MODE", {"attended", "unattended"});
}

Outcome runAttendance(Session& session) {
    // Any word but "unattended" means attended, so MODE has to stay limited to these two choices.
    const bool unattended = session.args.value == "unattended";
    return done(session.lib.setAttendanceMode(addressOf(session.args.address), unattended),
                "adapter " + session.args.address + " set " + session.args.value);
}

Outcome runSetDefective(Session& session) {
    return done(session.lib.setAdapterDefective(addressOf(session.args.address)),
                "adapter " + session.args.address + " set defective");
}

void defineChannelNumber(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "CHANNEL", kChannelForm);
    sub.add_option("VALUE", args.value, "Decimal number")->required()->type_name("")->check(signedCheck());
}

Outcome runSetInitiatorId(Session& session) {
    const int32_t id = *parseSigned32(session.args.value);
    return channelSetting(session, session.lib.setAdapterChannelInitID(addressOf(session.args.address), id),
                          "initiator id", &ChannelView::initiatorID);
}

Outcome runSetTransferSpeed(Session& session) {
    const int32_t speed = *parseSigned32(session.args.value);
    return channelSetting(session, session.lib.setDeviceTransferSpeed(addressOf(session.args.address), speed),
                          "transfer speed", &ChannelView::transferSpeed);
}

// With no such controller in the document adapterWords is empty, and so is the question.
std::string confirmSetDefective(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Mark " + words + " defective?";
}

}  // namespace kelpra::tool
