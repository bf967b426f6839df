#!/usr/bin/python3
"""Lists one window of a running application as screen readers see it over AT-SPI, and checks that
every control in it has a name (without an access-key mark) and a role.

    accessible_tree.py APPLICATION WINDOW_PATTERN TREE_FILE

Exit status 0 when the window was found and every control is named; 1 otherwise, with the faults on
standard error. The tree goes to TREE_FILE as "role|name" lines, indented by depth.
"""
import re
import sys

import pyatspi

# Roles a user reaches with the keyboard: each needs a name to be told apart.
CONTROL_ROLES = {
    "push button", "check box", "radio button", "toggle button", "slider", "spin button", "text",
    "entry", "password text", "combo box", "list", "list box", "menu item", "check menu item",
    "radio menu item", "page tab", "tree", "table",
}


def find_window(application, pattern):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != application:
            continue
        for window in app:
            if window is not None and re.search(pattern, window.name or ""):
                return window
    return None


def main():
    application, pattern, tree_file = sys.argv[1:4]
    window = find_window(application, pattern)
    if window is None:
        print(f"accessible_tree: no window of '{application}' named like '{pattern}'", file=sys.stderr)
        return 1
    faults = []
    lines = []

    def walk(node, depth):
        role = node.getRoleName()
        name = node.name or ""
        lines.append("  " * depth + f"{role}|{name}")
        if not role or role == "unknown":
            faults.append(f"no role: '{name}'")
        if role in CONTROL_ROLES and not name.strip():
            faults.append(f"a {role} without a name, under '{window.name}'")
        if re.search(r"&[^&]", name.replace("&&", "")):
            faults.append(f"an access-key mark in the name '{name}'")
        for child in node:
            if child is not None:
                walk(child, depth + 1)

    walk(window, 0)
    with open(tree_file, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    for fault in faults:
        print(f"accessible_tree: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
