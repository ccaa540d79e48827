// IRSystem: the root of the IR configuration tree. It finds the controllers in the registry
// and builds one IRAdapter child per controller that can be read.
#pragma once

#include <vector>

#include "lib/TransportFailure.h"
#include "model/System.h"

class IRSystem : public System {
public:
    IRSystem();
    ~IRSystem() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    // The number of IR ports, read afresh from the registry; needs no built tree.
    int getControllerCount() override;
    // Clears the port table and builds one controller per IR port, numbered in port order.
    // A controller that cannot be built still uses up its number. The build stops at the
    // first transport failure, which the operation then answers.
    void buildChildren();
    // The same, but a controller whose build met a transport failure is left out with that
    // failure in `unread`, and the next controller is built. A failure of the registry still
    // stops the build (the controllers it lists are not known).
    void buildEachController(std::vector<TransportFailure>& unread);

private:
    void build(bool eachController, std::vector<TransportFailure>& unread);
};
