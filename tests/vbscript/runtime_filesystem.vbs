' Scripting.FileSystemObject: text streams, file and folder operations and
' path helpers. WScript.Arguments(0) is an empty temporary folder.
Option Explicit
Const ForReading = 1, ForWriting = 2, ForAppending = 8
Dim fso, root, p, ts, line, n, f, folder, item, names
Set fso = CreateObject("Scripting.FileSystemObject")
root = fso.BuildPath(fso.GetSpecialFolder(2).Path, "vbsrt_" & fso.GetTempName())
fso.CreateFolder root
WScript.Echo TypeName(fso), fso.FolderExists(root), fso.FileExists(root)

p = fso.BuildPath(root, "notes.txt")
WScript.Echo "exists before", fso.FileExists(p)
Set ts = fso.CreateTextFile(p)
ts.WriteLine "first line"
ts.Write "second "
ts.Write "line"
ts.WriteLine
ts.WriteBlankLines 1
ts.WriteLine "caf" & Chr(233)
WScript.Echo "write position", ts.Line, ts.Column
ts.Close
WScript.Echo "exists after", fso.FileExists(p), fso.GetFile(p).Size

Set ts = fso.OpenTextFile(p, ForReading)
n = 0
Do While Not ts.AtEndOfStream
  n = n + 1
  line = ts.ReadLine
  WScript.Echo "line " & n & " [" & Replace(line, Chr(233), "<E9>") & "] len " & Len(line)
Loop
ts.Close

Set ts = fso.OpenTextFile(p, ForAppending)
ts.WriteLine "appended"
ts.Close
Set ts = fso.OpenTextFile(p)
WScript.Echo "read", ts.Read(5), ts.Column
ts.SkipLine
WScript.Echo "rest", Len(ts.ReadAll)
ts.Close

' Windows line ends read the same as plain ones.
Set ts = fso.OpenTextFile(fso.BuildPath(root, "crlf.txt"), ForWriting, True)
ts.Write "a" & vbCrLf & "b" & vbCrLf
ts.Close
Set ts = fso.OpenTextFile(fso.BuildPath(root, "crlf.txt"))
WScript.Echo "crlf [" & ts.ReadLine & "] [" & ts.ReadLine & "]", ts.AtEndOfStream
ts.Close

On Error Resume Next
Set ts = fso.OpenTextFile(fso.BuildPath(root, "missing.txt"))
WScript.Echo "open missing", Err.Number, Err.Description
Err.Clear
Set ts = fso.OpenTextFile(p)
ts.ReadAll
line = ts.ReadLine
WScript.Echo "past end", Err.Number, Err.Description
Err.Clear
ts.WriteLine "x"
WScript.Echo "write to reader", Err.Number, Err.Description
Err.Clear
ts.Close
Set ts = fso.CreateTextFile(p, False)
WScript.Echo "no overwrite", Err.Number, Err.Description
Err.Clear
Set ts = fso.OpenTextFile(p, 3)
WScript.Echo "bad mode", Err.Number
Err.Clear
fso.CreateFolder root
WScript.Echo "folder exists", Err.Number, Err.Description
Err.Clear
fso.DeleteFile fso.BuildPath(root, "nothing.*")
WScript.Echo "delete missing", Err.Number, Err.Description
Err.Clear
Set f = fso.GetFile(fso.BuildPath(root, "none.txt"))
WScript.Echo "get missing file", Err.Number
Err.Clear
Set f = fso.GetFolder(fso.BuildPath(root, "none"))
WScript.Echo "get missing folder", Err.Number, Err.Description
Err.Clear
On Error GoTo 0

Set folder = fso.CreateFolder(fso.BuildPath(root, "sub"))
WScript.Echo "created", TypeName(folder), folder.Name, fso.FolderExists(fso.BuildPath(root, "sub"))
fso.CopyFile p, fso.BuildPath(root, "copy.txt")
fso.CopyFile fso.BuildPath(root, "*.txt"), fso.BuildPath(root, "sub") & "/"
Set folder = fso.GetFolder(fso.BuildPath(root, "sub"))
WScript.Echo "copied", folder.Files.Count
names = ""
For Each item In fso.GetFolder(root).Files
  names = names & item.Name & " "
Next
WScript.Echo "files", names
WScript.Echo "subfolders", fso.GetFolder(root).SubFolders.Count, fso.GetFolder(root).SubFolders("sub").Name
Set f = fso.GetFile(fso.BuildPath(root, "copy.txt"))
WScript.Echo "file", TypeName(f), f.Name, f.Size = fso.GetFile(p).Size, f.ParentFolder.Path = fso.GetFolder(root).Path
WScript.Echo "modified is a date", IsDate(f.DateLastModified)
fso.DeleteFile fso.BuildPath(root, "sub/*.txt")
WScript.Echo "after delete", fso.GetFolder(fso.BuildPath(root, "sub")).Files.Count
fso.DeleteFolder fso.BuildPath(root, "sub")
WScript.Echo "folder gone", fso.FolderExists(fso.BuildPath(root, "sub"))

WScript.Echo "names", fso.GetFileName("/data/in/report.final.csv"), fso.GetBaseName("/data/in/report.final.csv"), fso.GetExtensionName("/data/in/report.final.csv"), fso.GetParentFolderName("/data/in/report.final.csv")
WScript.Echo "build", fso.BuildPath("/data", "x.txt"), fso.BuildPath("/data/", "x.txt")
WScript.Echo "backslashes", fso.GetFileName("C:\logs\today.log"), fso.GetParentFolderName("C:\logs\today.log")
WScript.Echo "no extension [" & fso.GetExtensionName("/a/b/noext") & "]"

fso.DeleteFolder root, True
WScript.Echo "cleaned up", fso.FolderExists(root)
