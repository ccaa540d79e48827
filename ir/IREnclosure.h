// IREnclosure: an enclosure processor on an IR controller's channel; its state is always 1.
#pragma once

#include "model/Enclosure.h"

class DeviceInquiry;

class IREnclosure : public Enclosure {
public:
    static constexpr int32_t kState = 1;

    IREnclosure(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry);
    ~IREnclosure() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
};
