// What install.cmd and uninstall.cmd cannot do in cmd alone; run by cscript:
//   cscript //nologo install-helper.js link SHORTCUT TARGET DESCRIPTION
//     makes the shortcut SHORTCUT (.lnk) that starts TARGET in TARGET's folder
//   cscript //nologo install-helper.js settings FILE
//     ends with status 10 when the settings file FILE holds exactly what the
//     tools write on their first runs (the section of one build, or of both
//     in either order), with 11 when it holds anything else
// Any failure ends with status 1 and a line on standard error. The scripts
// check the outcome themselves as well: Wine's cscript ends with status 0
// after a script error, so no status of 0 is taken as an answer.

var kAsWritten = 10;
var kChanged = 11;

function complain(text) {
  WScript.StdErr.WriteLine("install-helper.js: " + text);
  return 1;
}

function link(shortcut, target, description) {
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var shell = new ActiveXObject("WScript.Shell");
  var lnk = shell.CreateShortcut(shortcut);
  lnk.TargetPath = target;
  lnk.WorkingDirectory = fso.GetParentFolderName(target);
  lnk.IconLocation = target + ",0";
  lnk.Description = description;
  lnk.Save();
  return 0;
}

// The six default options of a build's section, each line ended by CR LF.
function firstRun(section, prefix) {
  var lines = ["[" + section + "]", prefix + 'StampType="yyyymmdd"', prefix + 'StampCharacter="_"',
               prefix + 'SeparatorNoCharacter="-"', prefix + "Prefix=0", prefix + "OriginalFileName=0",
               prefix + 'MoveFolder=""'];
  return lines.join("\r\n") + "\r\n";
}

function settings(file) {
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  // Read as bytes of the ANSI code page; only ASCII texts are compared.
  var text = "";
  if (fso.GetFile(file).Size > 0) {
    var stream = fso.OpenTextFile(file, 1, false, 0);
    text = stream.ReadAll();
    stream.Close();
  }
  var move = firstRun("Velkorane", "Move");
  var copy = firstRun("Velkorith", "Copy");
  var forms = [move, copy, move + copy, copy + move];
  for (var i = 0; i < forms.length; ++i) {
    if (text === forms[i]) return kAsWritten;
  }
  return kChanged;
}

var args = WScript.Arguments;
var status;
try {
  if (args.length === 4 && args(0) === "link") status = link(args(1), args(2), args(3));
  else if (args.length === 2 && args(0) === "settings") status = settings(args(1));
  else status = complain("usage: link SHORTCUT TARGET DESCRIPTION | settings FILE");
} catch (e) {
  status = complain((e.message || String(e)) + " (" + args(0) + ")");
}
WScript.Quit(status);
