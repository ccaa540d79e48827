// The configuration as structured JSON for scripts: objects and arrays, every code as its
// number beside its word ({"value": 137, "name": "online"}), sizes in megabytes.
#pragma once

#include <nlohmann/json.hpp>

#include "lib/Addr.h"
#include "tools/view/ConfigView.h"

namespace kelpra::tool {

// {"registryCount", "silentControllers", "controllers": [...]} with every object below.
nlohmann::ordered_json configJson(const ConfigView& view);

// The object at `address` (which must exist: see missingObject) with its attributes as written.
nlohmann::ordered_json objectJson(const ConfigView& view, const Addr& address);

nlohmann::ordered_json controllerJson(const ControllerView& c);
nlohmann::ordered_json volumeJson(const ControllerView& c, const VolumeView& v);
nlohmann::ordered_json diskJson(const ControllerView& c, const DiskView& d);

}  // namespace kelpra::tool
