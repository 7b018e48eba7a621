' WScript.Shell: Run (argv split, no shell unless asked), Exec with its
' streams, ExpandEnvironmentStrings, Environment and CurrentDirectory.
' The script works in a temporary folder of its own and removes it.
Option Explicit
Dim sh, ex, env, out, q, root, fso, n
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
root = fso.BuildPath(fso.GetSpecialFolder(2).Path, "vbsrt_" & fso.GetTempName())
fso.CreateFolder root
q = Chr(34)
WScript.Echo TypeName(sh)

WScript.Echo "run wait", sh.Run("/bin/true", 0, True), sh.Run("/bin/sh -c " & q & "exit 7" & q, 0, True)
WScript.Echo "run nowait", sh.Run("/bin/true")
WScript.Echo "cmd /c maps to sh -c", sh.Run("cmd /c exit 3", 0, True)

' Shell characters reach the program as plain text.
Set ex = sh.Exec("/bin/echo a;b $HOME `x` " & q & "two  words" & q)
WScript.Echo "exec [" & Replace(ex.StdOut.ReadAll, vbLf, "|") & "]"

Set ex = sh.Exec("/bin/sh -c " & q & "echo out1; echo err1 >&2; echo out2; exit 4" & q)
n = 0
Do While Not ex.StdOut.AtEndOfStream
  n = n + 1
  WScript.Echo "stdout " & n & ": " & ex.StdOut.ReadLine
Loop
WScript.Echo "stderr: " & ex.StdErr.ReadLine
Do While ex.Status = 0
  WScript.Sleep 10
Loop
WScript.Echo "status", ex.Status, "exit", ex.ExitCode

Set ex = sh.Exec("/bin/sh -c " & q & "read x; echo got $x" & q)
ex.StdIn.WriteLine "fed"
ex.StdIn.Close
WScript.Echo ex.StdOut.ReadLine

Set env = sh.Environment("PROCESS")
env("TARVO_RT_VAR") = "from script"
WScript.Echo "env", env("TARVO_RT_VAR"), "[" & env("TARVO_RT_UNSET") & "]"
WScript.Echo "expand", sh.ExpandEnvironmentStrings("<%TARVO_RT_VAR%> <%TARVO_RT_UNSET%> 100%")
WScript.Echo "expand any case", sh.ExpandEnvironmentStrings("%tarvo_rt_var%")
Set ex = sh.Exec("/bin/sh -c " & q & "echo child sees $TARVO_RT_VAR" & q)
WScript.Echo ex.StdOut.ReadLine
env.Remove "TARVO_RT_VAR"
WScript.Echo "removed [" & env("TARVO_RT_VAR") & "]"

sh.CurrentDirectory = root
WScript.Echo "cwd", sh.CurrentDirectory = fso.GetAbsolutePathName(root)
sh.Run "/bin/sh -c " & q & "echo here > made.txt" & q, 0, True
WScript.Echo "ran in cwd", fso.FileExists(fso.BuildPath(root, "made.txt"))

On Error Resume Next
sh.Run "/no/such/program", 0, True
WScript.Echo "missing program", Hex(Err.Number), Err.Description
Err.Clear
Set ex = sh.Exec("no-such-program-anywhere")
WScript.Echo "exec missing", Hex(Err.Number)
Err.Clear
sh.CurrentDirectory = fso.BuildPath(root, "none")
WScript.Echo "bad cwd", Err.Number
Err.Clear

fso.DeleteFolder root, True
WScript.Echo "cleaned up", fso.FolderExists(root)
