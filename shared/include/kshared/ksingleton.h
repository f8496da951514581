#ifndef KSHARED_KSINGLETON_H
#define KSHARED_KSINGLETON_H

#include <type_traits>

namespace KSHARED {

// The one object of T, created on first use and never deleted.
//
// A class that uses it lists KSingleton<T> as a base, keeps its constructor
// private and befriends KSingleton<T>, so _instance() is the only way to the
// object. The object is made with a null parent when T takes one, otherwise
// with T's default constructor arguments. The guarded local static makes the
// first call safe from any thread; the thread of that call owns the object.
//
// The static lives in a vague-linkage symbol of default visibility, which the
// dynamic linker binds to one definition, so every shared library of the
// process sees the same object. A library that instantiates the template for
// one of its classes compiles and exports that instantiation.
template <class T>
class KSingleton
{
public:
    static T &_instance()
    {
        static T *const object = create<T>(0);
        return *object;
    }

protected:
    KSingleton() = default;
    virtual ~KSingleton() = default;

private:
    KSingleton(const KSingleton &) = delete;
    KSingleton &operator=(const KSingleton &) = delete;

    template <class U>
    static auto create(int) -> decltype(new U(nullptr))
    {
        return new U(nullptr);
    }
    template <class U>
    static U *create(long)
    {
        return new U();
    }
};

} // namespace KSHARED

#endif
