#include "tools/view/Envelope.h"

#include "tools/view/RetText.h"

namespace kelpra::tool {

nlohmann::ordered_json envelopeJson(const RunAnswer& answer) {
    using Json = nlohmann::ordered_json;
    Json out;
    out["command"] = answer.command.empty() ? Json(nullptr) : Json(answer.command);
    out["ok"] = answer.error.empty();
    out["error"] = answer.error.empty() ? Json(nullptr) : Json{{"message", answer.error}, {"exit", answer.exit}};
    out["ret"] = answer.ret ? retToJson(*answer.ret) : Json(nullptr);
    out["data"] = answer.data;
    return out;
}

std::string envelopeText(const RunAnswer& answer, bool oneLine) {
    // Texts from the driver and the devices need not be UTF-8; JSON must be.
    return envelopeJson(answer).dump(oneLine ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
}

}  // namespace kelpra::tool
