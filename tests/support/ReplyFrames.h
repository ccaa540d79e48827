// The two kinds of firmware the end-to-end tests run on: firmware that completes a SCSI
// command that succeeded in full without a reply frame (the emulator's default), and firmware
// that posts a full reply frame for every command.
//
//   class MyLab : public testing::Test, public testing::WithParamInterface<ReplyFrames> { ... };
//   ... useReplyFrames(*machine, GetParam()) in SetUp ...
//   INSTANTIATE_TEST_SUITE_P(Firmware, MyLab, kBothReplyFrames, replyFramesName);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "emulator/Emulator.h"

namespace kelpra::test {

enum class ReplyFrames { OnExceptionsOnly, Always };

inline const auto kBothReplyFrames = testing::Values(ReplyFrames::OnExceptionsOnly, ReplyFrames::Always);

inline std::string replyFramesName(const testing::TestParamInfo<ReplyFrames>& param) {
    return param.param == ReplyFrames::Always ? "AlwaysReplyFrames" : "NoFrameOnSuccess";
}

// Gives every IR controller of the machine this kind of firmware.
inline void useReplyFrames(emu::EmulatedMachine& machine, ReplyFrames frames) {
    for (emu::Port& port : machine.state().ports) {
        if (port.controller)
            port.controller->alwaysReplyFrames = frames == ReplyFrames::Always;
    }
}

}  // namespace kelpra::test
