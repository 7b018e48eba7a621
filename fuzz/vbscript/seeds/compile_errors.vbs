' Compilation errors: number and text, reported through Execute.
Sub Compile(code)
  On Error Resume Next
  Execute code
  WScript.Echo Err.Number & " " & Err.Description & " <- " & Replace(code, vbLf, "\n")
End Sub
Compile "x = "
Compile "If x Then" & vbLf & "y = 1"
Compile "For i = 1 To 2" & vbLf & "Loop"
Compile "Do" & vbLf & "x = 1"
Compile "x = ""abc"
Compile "x = (1 + 2"
Compile "Sub S(a, a)" & vbLf & "End Sub"
Compile "Dim q, q"
Compile "x = 1 2"
Compile "Select x" & vbLf & "End Select"
Compile "Exit For"
Compile "Class C" & vbLf & "Sub Class_Initialize(a) : End Sub" & vbLf & "End Class"
Compile "Property Get P : End Property"
Compile "x = 5 @ 2"
Compile "While True" & vbLf & "Loop"
Compile "Const c = x"
Compile "Next"
Compile "F(1, 2)"
Compile "Function F" & vbLf & "End Sub"
Compile "Call"
Compile "Set = 5"
Compile "With" & vbLf & "End With"
Compile "On Error Resume"
Compile "Class D" & vbLf & "Public Default Sub A : End Sub" & vbLf & "Public Default Function B : End Function" & vbLf & "End Class"
