#!/usr/bin/env python3
"""Time of one user's collection listing with 2,016 collections in chains of
63 levels, and what another user waits meanwhile.

    python3 platform/service/bench/listing_bench.py <path of orvanta-service>

Starts its own service on 127.0.0.1 with a temporary data folder, creates the
collections one call at a time (the time includes every change being synced
to disk), posts the tree, lists three times while a second user lists its own
collections every 50 ms, and prints the figures.
"""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../tests/platform/service"))
import attack  # noqa: E402  (the service helpers of the attack script)


def main():
    service = attack.Service(sys.argv[1])
    try:
        started, first = time.monotonic(), []
        attack.deep_tree(service, 0, first)
        print("2,016 collections created one by one, tree posted and listed once: %.1f s (the listing %.3f s)" % (time.monotonic() - started, first[0]))
        ada, cleo = service.sign_in("ada"), service.sign_in("cleo")
        others, stopping = [], threading.Event()

        def other_user():
            while not stopping.is_set():
                t = time.monotonic()
                service.request("POST", "/v3/collection/user", json.dumps(cleo), timeout=120)
                others.append(time.monotonic() - t)
                stopping.wait(0.05)
        probe = threading.Thread(target=other_user)
        probe.start()
        listings = []
        for _ in range(3):
            t = time.monotonic()
            service.request("POST", "/v3/collection/user", json.dumps(ada), timeout=120)
            listings.append(time.monotonic() - t)
        stopping.set()
        probe.join()
        print("listing: %s s; another user's listing meanwhile: at most %.3f s" % (", ".join("%.3f" % x for x in listings), max(others)))
    finally:
        service.stop()


if __name__ == "__main__":
    main()
