// A window built by script over the interface layer: a heading and a
// button. A cursor of the script's own sweeps over the button every two
// seconds, presses and releases it; the button lights up while the cursor
// is over it and counts its hits.
class Panel
{
	ui = null;
	window = null;
	button = null;
	cursor = null;
	hits = 0;
	time = 0.0;

	// Where the window sits, in the layer's virtual pixels.
	static kLeft = 180.0;
	static kTop = 140.0;
	static kWidth = 300.0;
	static kHeight = 200.0;

	function OnSetup(scene)
	{
		ui = scene;
		// The sprites of the layer's file get their textures here.
		UIRenderSetup(ui, g_factory);
		local font = ProjectGetUIFont(g_project, "default");

		window = UIAddNamedWindow(ui, "Panel", kLeft, kTop, kWidth, kHeight);
		WindowSetTitle(window, "Scripted panel");
		WindowSetBackgroundColor(window, 0xC0402010);

		local column = UIAddVerticalSizerWidget(ui, 1);
		local heading = UIAddTextWidget(ui, 2, "A scripted window", font);
		TextSetParameters(heading, {size = 24, align = "center"});
		local row = UIAddHorizontalSizerWidget(ui, 3);
		button = UIAddTextWidget(ui, 4, "Press me", font);
		TextSetParameters(button, {size = 20, align = "right", color = 0xFFFFFFFF});
		SizerAddWidget(row, UIAddSpacerWidget(ui, 5));
		SizerAddWidget(row, button);
		SizerAddWidget(column, heading);
		SizerAddWidget(column, row);
		WindowSetBaseWidget(window, column);
		WindowRenderSetup(window, g_factory);

		WidgetSetEventHandlerWithContext(button, EventCursorEnter, this, function(e, t) { Light(true); });
		WidgetSetEventHandlerWithContext(button, EventCursorLeave, this, function(e, t) { Light(false); });
		WidgetSetEventHandlerWithContext(button, EventCursorHit, this, function(e, t) { Hit(); });

		cursor = UICreateCursor(1);
		print("Panel window ready: " + WindowGetTitle(window) + ".");
	}

	function Light(on)
	{
		if (on)
			TextSetColor(button, 255, 220, 64, 255);
		else
			TextSetColor(button, 255, 255, 255, 255);
	}

	function Hit()
	{
		hits++;
		TextSetText(button, "Hits: " + hits);
		print("Button hit " + hits + ".");
	}

	// Every two seconds: over the button, pressed, released, then away.
	function OnUpdate(scene)
	{
		time += g_dt_frame;
		local phase = time % 2.0;
		local x = kLeft + kWidth * 0.75;
		local y = kTop + kHeight * 0.75;
		if (phase >= 1.5)
			x = kLeft - 100.0;
		local at = Vector(x, y, 1.0) * UIGetUIToScreenMatrix(ui);
		UISetCursorState(ui, cursor, at.x, at.y, phase >= 0.5 && phase < 1.0);
	}

	function OnDelete(scene)
	{
		cursor = null;
	}
}
