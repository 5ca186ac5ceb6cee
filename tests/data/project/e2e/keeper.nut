// Leaves its item where the project script finds it.
class Keeper
{
	function OnSetup(item)
	{
		::kept <- item;
	}
}
