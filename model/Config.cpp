/*
 * Carries a configuration id as the one attribute of its node. It does not override matchesAddr,
 * so an address search passes through it to its children.
 */
#include "model/Config.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

Config::Config(int32_t configID_) : configID(configID_) { trace(TraceBit::kConstruct, "Constructing Config\n"); }

Config::~Config() { trace(TraceBit::kDestruct, "Destructing Config\n"); }

bool Config::isA(const char* className) const { return isClassName(className, "Config") || RaidObject::isA(className); }

void Config::writeAttributes(XMLWriter& writer) { writer.addAttribute("configID", configID); }

const char* Config::getClassName() const { return "Config"; }

const char* Config::getElementName() const { return "Config"; }
