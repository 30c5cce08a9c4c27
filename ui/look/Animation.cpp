/*
 * Computes eased values from a progress t, which is used as given, without clamping to 0 to 1.
 */
#include "ui/look/Animation.h"

Animation::~Animation() = default;

double Animation::ease (double s, double e, double t, int easing)
{
    const auto d = e - s;

    switch (easing)
    {
        case linear:
            return s + d * t;
        case quadraticIn:
            return s + d * t * t;
        case quadraticOut:
            return s - d * t * (t - 2.0);
        case quadraticInOut:
        {
            const auto u = 2.0 * t;
            if (u < 1.0)
                return s + (d / 2.0) * u * u;
            const auto v = u - 1.0;
            // From 0 to 1 at t = 0.75, v is 0.5 and the result 0.875.
            return s - (d / 2.0) * (v * (v - 2.0) - 1.0);
        }
        default:
            return s;
    }
}
