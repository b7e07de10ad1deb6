#!/usr/bin/env python3
"""Replays the conversation view's recorded page calls on the real theme pages
in headless Chromium and checks what the page made of them.

Under Wine the conversation view's page never runs: the Wine suites drive a
fake browser control, and one of them (ThemeRecordingTest) writes down, for
every shipped theme, the page the view loads and every script call and
element change it makes, in order, to <build>/themecheck/recordings/*.json.
Here each recording is played back on a copy of the theme folder as the
build ships it (<build>/bin/Themes), with one script tag added to the page
that replays the calls once the page has loaded, then checks the page at the
recording's checkpoints:

  * as many top-level blocks as the view started, and every "next" message
    inside the block it continues;
  * time stamps shown or hidden as the view last asked;
  * nothing the buddy sent became markup: no script, frame, object or event
    handler attribute, no javascript: link, no injected code ran, and the
    hostile names and notices read as the text they are;
  * the page's pictures and style sheets loaded, a picture received over a
    direct IM among them (its preview in place of its progress);
  * no script error, no failed call and no console error on the way.

A screenshot of each page is saved beside the recordings (screenshots/).

    scripts/themecheck.py <64-bit build folder>

Exits non-zero when a recording is missing or a check fails.
"""
import html
import json
import urllib.parse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

WINDOW_SIZE = "560,460"
# Virtual time: the page's loads and the replay's waits take no real time,
# and Chromium ends the run once this much page time has passed.
VIRTUAL_TIME_MS = "5000"
RUN_TIMEOUT_S = 60

# Runs in the page before its own scripts: collects every error, and replays
# the recording when the page has loaded. RECORDING is prepended.
HARNESS = r"""
(function () {
  var errors = [];
  var warnings = [];
  var pageFolder = location.href.replace(/[^\/]*$/, "");

  window.addEventListener("error", function (event) {
    var target = event.target;
    if (target && target !== window && target.tagName) {
      var address = target.src || target.href || "";
      // A picture a buddy sent may point anywhere; the theme's own files must load.
      if (address.indexOf(pageFolder) === 0)
        errors.push("theme file did not load: " + target.tagName + " " + address);
      else
        warnings.push("a message's file did not load: " + target.tagName + " " + address);
      return;
    }
    errors.push("script error: " + event.message + " (" + event.filename + ":" + event.lineno + ")");
  }, true);
  var consoleError = console.error;
  console.error = function () {
    errors.push("console.error: " + Array.prototype.join.call(arguments, " "));
    return consoleError.apply(console, arguments);
  };

  function element(target) {
    if (target.charAt(0) === "#")
      return document.getElementById(target.substring(1));
    var match = /^([A-Z0-9]+)\[(\d+)\]$/.exec(target);
    return match ? document.getElementsByTagName(match[1])[Number(match[2])] : null;
  }

  function apply(action) {
    if (action.what === "call") {
      var fn = window[action.target];
      if (typeof fn !== "function")
        throw new Error("the page has no script function " + action.target);
      fn.apply(window, action.arguments);
      return;
    }
    var el = element(action.target);
    if (!el)
      throw new Error("the page has no element " + action.target);
    var a = action.arguments;
    switch (action.what) {
    case "attribute": el.setAttribute(a[0], a[1]); break;
    case "innerHTML": el.innerHTML = a[0]; break;
    case "innerText": el.innerText = a[0]; break;
    case "outerHTML": el.outerHTML = a[0]; break;
    case "insertHTML": el.insertAdjacentHTML(a[0], a[1]); break;
    case "insertText": el.insertAdjacentText(a[0], a[1]); break;
    case "style": el.style[a[0]] = a[1]; break;
    case "bgColor": el.bgColor = a[0]; break;
    default: throw new Error("unknown action " + action.what);
    }
  }

  function loading() {
    var pending = [];
    Array.prototype.forEach.call(document.getElementsByTagName("link"), function (link) {
      if (/stylesheet/i.test(link.rel) && !link.sheet)
        pending.push(link.href);
    });
    Array.prototype.forEach.call(document.images, function (img) {
      if (!img.complete)
        pending.push(img.src);
    });
    return pending;
  }

  // Waits (in page time) until style sheets and pictures have loaded, and a
  // little longer for their load and error events to have run.
  function settle(then, rounds) {
    rounds = rounds || 0;
    if (loading().length === 0 || rounds > 200) {
      setTimeout(then, 50);
      return;
    }
    setTimeout(function () { settle(then, rounds + 1); }, 10);
  }

  // The program's own preview of a received picture scrolls the view when
  // it has loaded and hides itself when it cannot: exactly these handlers.
  function isPreviewHandler(attribute) {
    return (attribute.name === "onload" && attribute.value === "return ScrollToBottomEx();") ||
           (attribute.name === "onerror" && attribute.value === "style.display='none'");
  }

  function facts(name) {
    var chat = document.getElementById("Chat");
    var blocks = chat ? Array.prototype.slice.call(chat.children) : [];
    var times = chat ? Array.prototype.slice.call(chat.querySelectorAll(".time")) : [];
    var dangerous = [];
    Array.prototype.forEach.call(document.body.querySelectorAll("*"), function (el) {
      var tag = el.tagName.toLowerCase();
      var harness = el.id === "__themecheck";
      if (!harness && (tag === "script" || tag === "iframe" || tag === "frame" || tag === "embed" ||
                       (tag === "object" && el.id !== "FlashWallpaper")))
        dangerous.push("<" + tag + ">");
      Array.prototype.forEach.call(el.attributes, function (attribute) {
        var value = attribute.value.replace(/[\s\u0000-\u001f]/g, "").toLowerCase();
        if (tag === "img" && isPreviewHandler(attribute))
          return;
        if (/^on/i.test(attribute.name))
          dangerous.push("<" + tag + " " + attribute.name + ">");
        else if (value.indexOf("javascript:") === 0 || value.indexOf("vbscript:") === 0)
          dangerous.push("<" + tag + " " + attribute.name + "=" + attribute.value + ">");
      });
    });
    var unloaded = [];
    Array.prototype.forEach.call(document.images, function (img) {
      if (img.src.indexOf(pageFolder) === 0 && !(img.complete && img.naturalWidth > 0))
        unloaded.push(img.src);
    });
    var sheets = [];
    Array.prototype.forEach.call(document.getElementsByTagName("link"), function (link) {
      var rules = -1;
      try { rules = link.sheet ? link.sheet.cssRules.length : -1; } catch (e) { rules = -2; }
      sheets.push({href: link.href, rules: rules});
    });
    return {
      name: name,
      blocks: blocks.length,
      joined: blocks.map(function (block) {
        var followers = block.querySelector(".followers");
        return followers ? followers.children.length : 0;
      }),
      times: times.length,
      timesVisible: times.filter(function (t) {
        return getComputedStyle(t).display !== "none" && t.getClientRects().length > 0;
      }).length,
      dangerous: dangerous,
      injected: window.__injected === undefined ? null : String(window.__injected),
      text: chat ? chat.textContent : "",
      unloaded: unloaded,
      previews: Array.prototype.filter.call(document.images, function (img) {
        return img.src.indexOf(pageFolder + "Received/") === 0 && img.complete && img.naturalWidth > 0;
      }).length,
      sheets: sheets,
      baseHref: (document.getElementsByTagName("base")[0] || {}).href || null
    };
  }

  function finish(result) {
    result.errors = errors;
    result.warnings = warnings;
    var out = document.createElement("pre");
    out.id = "__themecheck";
    out.style.display = "none";
    out.textContent = JSON.stringify(result);
    document.documentElement.appendChild(out);
  }

  window.addEventListener("load", function () {
    var result = {checkpoints: []};
    var actions = RECORDING.actions;
    var i = 0;
    function next() {
      while (i < actions.length) {
        var action = actions[i++];
        if (action.what === "checkpoint") {
          settle(function () { result.checkpoints.push(facts(action.target)); next(); });
          return;
        }
        try {
          apply(action);
        } catch (e) {
          errors.push("action " + (i - 1) + " (" + action.what + " " + action.target + "): " + e.message);
        }
      }
      settle(function () { finish(result); });
    }
    next();
  });
})();
"""


def chromium_binary():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def run_chromium(binary, url, *extra):
    command = [binary, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--allow-file-access-from-files", "--hide-scrollbars", "--mute-audio",
               "--disable-extensions", "--user-data-dir=" + extra[0],
               "--window-size=" + WINDOW_SIZE, "--virtual-time-budget=" + VIRTUAL_TIME_MS,
               *extra[1:], url]
    return subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT_S)


def expected_states(actions):
    """What the page should show at each checkpoint, from the calls themselves:
    a block per message that starts one, each "next" message inside the block
    before it, and the time stamps as last asked."""
    joined = []
    stamps = True
    states = {}
    for action in actions:
        if action["what"] == "call" and action["target"] == "AddMsg":
            if action["arguments"][1] is True and joined:
                joined[-1] += 1
            else:
                joined.append(0)
        elif action["what"] == "call" and action["target"] == "ShowTimeStamp":
            stamps = bool(action["arguments"][0])
        elif action["what"] == "checkpoint":
            states[action["target"]] = {"joined": list(joined), "stamps": stamps}
    return states


def remap(value, old_prefix, new_prefix):
    if isinstance(value, str) and old_prefix:
        return re.sub(re.escape(old_prefix), lambda _: new_prefix, value, flags=re.IGNORECASE)
    return value


def prepare_page(recording, themes, pages):
    """A copy of the theme folder whose Base.htm loads the replay first."""
    theme = recording["theme"].replace("\\", "/").strip("/")
    source = themes / theme
    page_dir = pages / recording["name"]
    if page_dir.exists():
        shutil.rmtree(page_dir)
    shutil.copytree(source, page_dir)
    base = page_dir / "Base.htm"
    text = base.read_text(encoding="utf-8")
    tag = '<script type="text/javascript" src="__themecheck.js"></script>'
    head = re.search(r"<head[^>]*>", text, re.IGNORECASE)
    if not head:
        raise RuntimeError("Base.htm has no <head>")
    base.write_text(text[:head.end()] + "\n" + tag + text[head.end():], encoding="utf-8")

    page_url = page_dir.as_uri() + "/"
    old = recording["themeFolderUrl"]
    actions = []
    for action in recording["actions"]:
        action = dict(action)
        action["arguments"] = [remap(a, old, page_url) for a in action["arguments"]]
        actions.append(action)
    # Files the conversation received: the recording names their bytes by
    # a file of the theme, put where the replayed page looks for them.
    for received in recording.get("files", []):
        target = remap(received["url"], old, page_url)
        if not target.startswith(page_url):
            raise RuntimeError("a received file outside the theme folder: %s" % received["url"])
        destination = page_dir / urllib.parse.unquote(target[len(page_url):])
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(page_dir / received["source"], destination)
    replay = {"actions": actions}
    (page_dir / "__themecheck.js").write_text(
        "var RECORDING = " + json.dumps(replay) + ";\n" + HARNESS, encoding="utf-8")
    return base.as_uri(), page_url


def check_recording(recording, result, page_url):
    problems = list(result.get("errors", []))
    navigations = recording.get("navigations", [])
    if len(navigations) != 1 or not navigations[0].lower().endswith("base.htm"):
        problems.append("the view should load its theme's Base.htm once, loaded %r" % navigations)
    expected = expected_states(recording["actions"])
    seen = {c["name"]: c for c in result.get("checkpoints", [])}
    if set(seen) != set(expected):
        problems.append("checkpoints reached %s, recorded %s" % (sorted(seen), sorted(expected)))
    for name, want in expected.items():
        got = seen.get(name)
        if not got:
            continue
        where = "at %s: " % name
        if got["blocks"] != len(want["joined"]):
            problems.append(where + "%d blocks on the page, %d started" % (got["blocks"], len(want["joined"])))
        elif got["joined"] != want["joined"]:
            problems.append(where + "messages joined per block %s, expected %s" % (got["joined"], want["joined"]))
        if got["times"] == 0:
            problems.append(where + "no time stamps on the page")
        elif want["stamps"] and got["timesVisible"] != got["times"]:
            problems.append(where + "%d of %d time stamps shown" % (got["timesVisible"], got["times"]))
        elif not want["stamps"] and got["timesVisible"] != 0:
            problems.append(where + "%d time stamps shown while hidden" % got["timesVisible"])
        if got["dangerous"]:
            problems.append(where + "markup from a message or name: %s" % ", ".join(got["dangerous"]))
        if got["injected"] is not None:
            problems.append(where + "injected code ran: %s" % got["injected"])
        if got["unloaded"]:
            problems.append(where + "theme pictures that did not load: %s" % ", ".join(got["unloaded"]))
        for sheet in got["sheets"]:
            if sheet["rules"] <= 0:
                problems.append(where + "style sheet %s did not load" % sheet["href"])
        if (got["baseHref"] or "").lower() != page_url.lower():
            problems.append(where + "BASE is %s, not the theme folder" % got["baseHref"])
    end = seen.get("end")
    if end and recording.get("files") and end.get("previews", 0) < len(recording["files"]):
        problems.append("the received picture's preview is not on the page")
    if end:
        for text in recording.get("literalTexts", []):
            if text not in end["text"]:
                problems.append("the page does not read %r as text" % text)
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[0])
        print("usage: scripts/themecheck.py <64-bit build folder>")
        return 2
    build = Path(sys.argv[1]).resolve()
    work = build / "themecheck"
    recordings = sorted((work / "recordings").glob("*.json"))
    themes = build / "bin" / "Themes"
    if not recordings:
        print("themecheck: no recordings in %s (the conversation suite writes them)" % (work / "recordings"))
        return 1
    binary = chromium_binary()
    if not binary:
        print("themecheck: no chromium on this machine (scripts/bootstrap.sh installs it)")
        return 1
    pages = work / "pages"
    shots = work / "screenshots"
    profile = work / "profile"
    pages.mkdir(parents=True, exist_ok=True)
    shots.mkdir(parents=True, exist_ok=True)

    passed = failed = 0
    for path in recordings:
        recording = json.loads(path.read_text(encoding="utf-8"))
        name = recording["name"]
        try:
            url, page_url = prepare_page(recording, themes, pages)
            if profile.exists():
                shutil.rmtree(profile)
            dumped = run_chromium(binary, url, str(profile), "--dump-dom")
            found = re.search(r'<pre id="__themecheck"[^>]*>(.*?)</pre>', dumped.stdout, re.DOTALL)
            if not found:
                problems = ["the replay did not finish (chromium exit %d)" % dumped.returncode]
                problems += [line for line in dumped.stderr.splitlines() if "CONSOLE" in line][:10]
            else:
                result = json.loads(html.unescape(found.group(1)))
                problems = check_recording(recording, result, page_url)
                for warning in result.get("warnings", []):
                    print("themecheck: %s: note: %s" % (name, warning))
            shot = shots / (name + ".png")
            if shot.exists():
                shot.unlink()
            run_chromium(binary, url, str(profile), "--screenshot=" + str(shot))
            if not shot.exists():
                problems.append("no screenshot was taken")
        except (OSError, RuntimeError, subprocess.TimeoutExpired, json.JSONDecodeError) as error:
            problems = [str(error)]
        if problems:
            failed += 1
            print("themecheck: %s: FAILED" % name)
            for problem in problems:
                print("themecheck:   " + problem)
        else:
            passed += 1
            print("themecheck: %s: ok (%d calls replayed)" % (name, len(recording["actions"])))
    if profile.exists():
        shutil.rmtree(profile)
    print("themecheck: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
