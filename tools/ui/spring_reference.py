#!/usr/bin/env python3
"""Progress of a released damped spring, integrated numerically as a reference for the views'
closed-form springs.

usage: spring_reference.py RESPONSE DAMPING_FRACTION TIME...
Prints one progress value (1 - displacement) per time, one per line.
"""
import math
import sys

from scipy.integrate import solve_ivp


def main():
    response, damping = float(sys.argv[1]), float(sys.argv[2])
    times = [float(t) for t in sys.argv[3:]]
    w0 = 2 * math.pi / response

    def oscillator(_, state):
        x, v = state
        return [v, -2 * damping * w0 * v - w0 * w0 * x]

    solution = solve_ivp(oscillator, (0, max(times)), [1.0, 0.0], t_eval=sorted(times),
                         rtol=1e-10, atol=1e-12, method="DOP853")
    by_time = dict(zip(solution.t, solution.y[0]))
    for t in times:
        print(repr(1 - by_time[t]))


if __name__ == "__main__":
    main()
