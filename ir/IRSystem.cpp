#include "ir/IRSystem.h"

#include "ir/Discovery.h"
#include "ir/IRAdapter.h"
#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "mpi/PortTable.h"

IRSystem::IRSystem() { trace(TraceBit::kConstruct, "Constructing IRSystem\n"); }

IRSystem::~IRSystem() { trace(TraceBit::kDestruct, "Destructing IRSystem\n"); }

bool IRSystem::isA(const char* className) const { return isClassName(className, "IRSystem") || System::isA(className); }

const char* IRSystem::getClassName() const { return "System"; }

const char* IRSystem::getElementName() const { return "System"; }

int IRSystem::getControllerCount() { return discovery::countControllers(); }

void IRSystem::buildChildren() {
    std::vector<TransportFailure> unread;
    build(false, unread);
}

void IRSystem::buildEachController(std::vector<TransportFailure>& unread) { build(true, unread); }

void IRSystem::build(bool eachController, std::vector<TransportFailure>& unread) {
    clearPortTable();
    int next = 0;
    // After a transport failure the operation answers the error: nothing more is read.
    for (int n = 0; n < discovery::kPortCount && !transportFailed(); ++n) {
        const auto port = discovery::openIRPort(n);
        if (!port)
            continue;
        const int controllerNumber = next++;
        setPortNumber(controllerNumber, static_cast<unsigned>(n));
        OwnedSubtree<IRAdapter> adapter(discovery::buildAdapter(controllerNumber, port->get()));
        if (eachController && transportFailed() && firstTransportFailure().controller >= 0) {
            // What was built of this controller is not its configuration.
            unread.push_back(firstTransportFailure());
            clearTransportFailure();
            continue;
        }
        if (adapter)
            addChild(adapter.release());
    }
}
