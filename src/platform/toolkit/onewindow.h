#pragma once

#include <memory>

namespace platform {

// The one window of its kind: created and loaded on first use. A window that tells it was
// unloaded (closed) is loaded afresh on the next use.
template <class Form> class OneWindow {
public:
    static Form& get() {
        auto& form = instance();
        if (form && closed(*form))
            form.reset();
        if (!form)
            form = std::make_unique<Form>();
        return *form;
    }
    static bool exists() { return instance() && !closed(*instance()); }
    // Tests start each case from a freshly loaded window.
    static void destroy() { instance().reset(); }

private:
    static std::unique_ptr<Form>& instance() {
        static std::unique_ptr<Form> form;
        return form;
    }
    static bool closed(const Form& form) {
        if constexpr (requires { form.unloaded(); })
            return form.unloaded();
        else
            return false;
    }
};

} // namespace platform
