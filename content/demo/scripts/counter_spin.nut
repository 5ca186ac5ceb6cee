// Undoes its parent's turn, so the item keeps its heading while it rides
// around with the parent.
class CounterSpin
{
	function OnUpdate(item)
	{
		local turn = ItemGetRotation(ItemGetParent(item));
		ItemSetRotation(item, Vector(-turn.x, -turn.y, -turn.z));
	}
}
