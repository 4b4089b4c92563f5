#!/usr/bin/env python3
"""The house's floors: a library's files include their own folder's headers
and those of the floors below, never a floor above or a neighbour on their
own floor, and always by their folder ("board/Planner.h")."""
import os
import re
import sys

FLOORS = {
    'core': 1,
    'data': 2, 'db': 2,
    'board': 3, 'orderinfo': 3, 'hint': 3,
    'planner': 4,
    'app': 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(root):
    headers = {}
    for folder in FLOORS:
        for name in os.listdir(os.path.join(root, folder)):
            if name.endswith('.h'):
                headers[name] = folder
    faults = []
    for folder, floor in FLOORS.items():
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            with open(os.path.join(root, path), encoding='utf-8') as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = included.split('/')[0] if '/' in included else None
                if target is None:
                    if os.path.basename(included) in headers:
                        faults.append(f'{path}: "{included}" does not name its folder')
                    continue
                if target not in FLOORS:
                    continue
                if target != folder and FLOORS[target] >= floor:
                    faults.append(f'{path}: includes "{included}" (floor {FLOORS[target]}) from floor {floor}')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.getcwd()))
