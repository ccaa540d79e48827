// Where the tool runs over the real driver there is no lab to change.
#include "tools/lab/LabCommands.h"

namespace kelpra::tool::lab {

LabAnswer runLab(const LabOptions&, const std::string&) {
    return {2, "",
            "this machine is the real one: the lab works on an emulated machine that keeps its state in a file, "
            "where the tool runs over the emulator"};
}

}  // namespace kelpra::tool::lab
