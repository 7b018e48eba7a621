' Classes: fields, properties, methods, default members, lifecycle.
Class Account
  Private mBalance
  Public Owner
  Private mHistory()

  Private Sub Class_Initialize()
    mBalance = 0 : Owner = "nobody"
    ReDim mHistory(-1)
    WScript.Echo "init"
  End Sub
  Private Sub Class_Terminate() : WScript.Echo "terminate", Owner : End Sub

  Public Default Property Get Balance() : Balance = mBalance : End Property
  Public Property Let Balance(v)
    If v < 0 Then Err.Raise 5, "Account", "negative balance"
    mBalance = v
    ReDim Preserve mHistory(UBound(mHistory) + 1)
    mHistory(UBound(mHistory)) = v
  End Property
  Public Property Get History(i) : History = mHistory(i) : End Property
  Public Property Get Count : Count = UBound(mHistory) + 1 : End Property
  Public Function Deposit(amount) : Balance = mBalance + amount : Deposit = Me.Balance : End Function
  Public Sub Rename(n) : Owner = n : End Sub
  Private Function Secret() : Secret = 42 : End Function
  Public Function Peek(other) : Peek = other.Secret() : End Function
End Class

Class Holder
  Private mItem
  Public Property Set Item(o) : Set mItem = o : End Property
  Public Property Get Item() : Set Item = mItem : End Property
End Class

Dim acc : Set acc = New Account
acc.Balance = 10
WScript.Echo acc.Deposit(5), acc, acc.Balance + 1, acc.Count, acc.History(0), acc.History(1)
acc.Rename "ann"
WScript.Echo acc.Owner, TypeName(acc), IsObject(acc), VarType(acc)
WScript.Echo "peek", acc.Peek(New Account)
On Error Resume Next
acc.Balance = -1
WScript.Echo Err.Number, Err.Description, Err.Source
Err.Clear
WScript.Echo acc.Secret()
WScript.Echo Err.Number, Err.Description
Err.Clear
acc.Nope = 1
WScript.Echo Err.Number
On Error GoTo 0

Dim h : Set h = New Holder
Set h.Item = acc
WScript.Echo h.Item.Owner
Set h = Nothing
WScript.Echo "holder gone, account alive:", acc.Owner
Set acc = Nothing
WScript.Echo "after nothing"
Dim x : Set x = New Account : x.Owner = "temp"
Set x = New Account
WScript.Echo "replaced"
x.Owner = "last"
