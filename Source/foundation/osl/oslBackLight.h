// Keeps the display lit while host data arrives. The desktop has nothing to light: BackLightStub does nothing.
#pragma once

class oslBackLight {
public:
    virtual ~oslBackLight() = default;
    virtual void TurnOn() = 0;

    // A new BackLightStub, or null when it cannot be allocated.
    static oslBackLight* Create();
};

class BackLightStub : public oslBackLight {
public:
    void TurnOn() override {}
};
