// Whether the application lock holds. While it does, nothing of the client
// may show itself: conversations open hidden, and toasts and sounds keep
// quiet. The lock hands this to whoever must ask.
#pragma once

class ILockState {
public:
    virtual bool IsLocked() const = 0;

protected:
    ~ILockState() = default;
};
