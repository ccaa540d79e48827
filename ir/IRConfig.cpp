/*
 * Gives the configuration node its run-time class name and traces its construction and
 * destruction; its other behaviour is inherited from Config.
 */
#include "ir/IRConfig.h"

#include "lib/Trace.h"

IRConfig::IRConfig(int32_t configID_) : Config(configID_) { trace(TraceBit::kConstruct, "Constructing IRConfig\n"); }

IRConfig::~IRConfig() { trace(TraceBit::kDestruct, "Destructing IRConfig\n"); }

bool IRConfig::isA(const char* className) const { return isClassName(className, "IRConfig") || Config::isA(className); }

const char* IRConfig::getClassName() const { return "IRConfig"; }
