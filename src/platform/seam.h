#pragma once

// A replaceable service: production code asks `Seam<T>::get()`, tests install a double for a scope.
namespace platform {

template <class Service> class Seam {
public:
    static Service& get() { return s_override ? *s_override : real(); }
    static Service& real(); // defined next to the service's production implementation

private:
    template <class> friend class ScopedSeam;
    static inline Service* s_override = nullptr;
};

template <class Service> class ScopedSeam {
public:
    explicit ScopedSeam(Service& replacement) : m_previous(Seam<Service>::s_override) {
        Seam<Service>::s_override = &replacement;
    }
    ~ScopedSeam() { Seam<Service>::s_override = m_previous; }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Service* m_previous;
};

} // namespace platform
