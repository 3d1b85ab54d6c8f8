<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <requires lib="gtk+" version="2.24"/>

  <object class="GtkAdjustment" id="adjZoom">
    <property name="value">1</property>
    <property name="lower">1</property>
    <property name="upper">100</property>
    <property name="step_increment">1</property>
    <property name="page_increment">2</property>
  </object>
  <object class="GtkAdjustment" id="adjTimeLeft">
    <property name="upper">0</property>
    <property name="step_increment">1</property>
    <property name="page_increment">10</property>
  </object>
  <object class="GtkAdjustment" id="adjTimeRight">
    <property name="upper">0</property>
    <property name="step_increment">1</property>
    <property name="page_increment">10</property>
  </object>
  <object class="GtkWindow" id="frmMain">
    <property name="title">Vistereon</property>
    <property name="default_width">1180</property>
    <property name="default_height">680</property>
    <child>
      <object class="GtkVBox" id="vboxMain">
        <property name="visible">True</property>
        <child>
          <object class="GtkMenuBar" id="menubar1">
            <property name="visible">True</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkToolbar" id="toolbar1">
            <property name="visible">True</property>
            <property name="toolbar_style">both</property>
            <child>
              <object class="GtkToolButton" id="tlbLoad1">
                <property name="visible">True</property>
                <property name="label">Open 2D</property>
                <property name="stock_id">gtk-open</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbSave1">
                <property name="visible">True</property>
                <property name="label">Save 2D</property>
                <property name="stock_id">gtk-save</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbOpenVid1">
                <property name="visible">True</property>
                <property name="label">Open 2D Video</property>
                <property name="stock_id">gtk-media-play</property>
              </object>
            </child>
            <child>
              <object class="GtkSeparatorToolItem" id="tlbSep3">
                <property name="visible">True</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbProcess">
                <property name="visible">True</property>
                <property name="label">Process</property>
                <property name="stock_id">gtk-execute</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbManual">
                <property name="visible">True</property>
                <property name="label">Manual</property>
                <property name="stock_id">gtk-edit</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbSmart">
                <property name="visible">True</property>
                <property name="label">Smart</property>
                <property name="stock_id">gtk-convert</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbDepthmap">
                <property name="visible">True</property>
                <property name="label">Depthmap</property>
                <property name="stock_id">gtk-dnd-multiple</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbSwap">
                <property name="visible">True</property>
                <property name="label">Swap</property>
                <property name="stock_id">gtk-refresh</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbFilters">
                <property name="visible">True</property>
                <property name="label">Filters</property>
                <property name="stock_id">gtk-index</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbAdjustments">
                <property name="visible">True</property>
                <property name="label">Adjustments</property>
                <property name="stock_id">gtk-preferences</property>
              </object>
            </child>
            <child>
              <object class="GtkSeparatorToolItem" id="tlbSep11">
                <property name="visible">True</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbLoad2">
                <property name="visible">True</property>
                <property name="label">Open 2D</property>
                <property name="stock_id">gtk-open</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbSave2">
                <property name="visible">True</property>
                <property name="label">Save 2D</property>
                <property name="stock_id">gtk-save</property>
              </object>
            </child>
            <child>
              <object class="GtkToolButton" id="tlbOpenVid2">
                <property name="visible">True</property>
                <property name="label">Open 2D Video</property>
                <property name="stock_id">gtk-media-play</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxNames">
            <property name="visible">True</property>
            <property name="homogeneous">True</property>
            <child>
              <object class="GtkEntry" id="txtLeft">
                <property name="visible">True</property>
                <property name="editable">False</property>
              </object>
            </child>
            <child>
              <object class="GtkEntry" id="txtRight">
                <property name="visible">True</property>
                <property name="editable">False</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHPaned" id="hpaned1">
            <property name="visible">True</property>
            <child>
              <object class="GtkScrolledWindow" id="scrolledLeft">
                <property name="visible">True</property>
                <property name="hscrollbar_policy">automatic</property>
                <property name="vscrollbar_policy">automatic</property>
                <child>
                  <object class="GtkViewport" id="viewport1">
                    <property name="visible">True</property>
                    <child>
                      <object class="GtkImage" id="imgLeft">
                        <property name="visible">True</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
              <packing><property name="resize">True</property><property name="shrink">True</property></packing>
            </child>
            <child>
              <object class="GtkScrolledWindow" id="scrolledRight">
                <property name="visible">True</property>
                <property name="hscrollbar_policy">automatic</property>
                <property name="vscrollbar_policy">automatic</property>
                <child>
                  <object class="GtkViewport" id="viewport2">
                    <property name="visible">True</property>
                    <child>
                      <object class="GtkImage" id="imgRight">
                        <property name="visible">True</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
              <packing><property name="resize">True</property><property name="shrink">True</property></packing>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHBox" id="boxSliders">
            <property name="spacing">4</property>
            <child>
              <object class="GtkHScale" id="sclTimeLeft">
                <property name="visible">True</property>
                <property name="adjustment">adjTimeLeft</property>
                <property name="digits">0</property>
              </object>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkLockLR">
                <property name="visible">True</property>
                <property name="label">Lock</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="sclTimeRight">
                <property name="visible">True</property>
                <property name="adjustment">adjTimeRight</property>
                <property name="digits">0</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxZoom">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblZoom">
                <property name="visible">True</property>
                <property name="label">Zoom Factor</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkSpinButton" id="spinbutton1">
                <property name="visible">True</property>
                <property name="adjustment">adjZoom</property>
                <property name="digits">2</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkZoomOut">
                <property name="visible">True</property>
                <property name="label">Zoom Out</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdFit">
                <property name="visible">True</property>
                <child>
                  <object class="GtkImage" id="imgFit">
                    <property name="visible">True</property>
                    <property name="stock">gtk-zoom-fit</property>
                  </object>
                </child>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="lblBestFit">
                <property name="visible">True</property>
                <property name="label">Best Fit</property>
                <property name="relief">none</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmAbout">
    <property name="title">About Vistereon</property>
    <property name="resizable">False</property>
    <property name="window_position">center</property>
    <property name="border_width">8</property>
    <child>
      <object class="GtkVBox" id="box_frmAbout">
        <property name="visible">True</property>
        <property name="spacing">8</property>
        <child>
          <object class="GtkImage" id="imgAbout">
            <property name="visible">True</property>
          </object>
        </child>
        <child>
          <object class="GtkLabel" id="lblAbout">
            <property name="visible">True</property>
            <property name="label">Version</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHButtonBox" id="bboxAbout">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <child>
              <object class="GtkButton" id="cmdClose">
                <property name="visible">True</property>
                <property name="label">gtk-close</property>
                <property name="use_stock">True</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkAdjustment" id="adjFrame">
    <property name="upper">0</property>
    <property name="step_increment">1</property>
    <property name="page_increment">10</property>
  </object>
  <object class="GtkWindow" id="frmPreview3D">
    <property name="title">Select 3D Format</property>
    <property name="modal">True</property>
    <property name="window_position">center</property>
    <property name="default_width">900</property>
    <property name="default_height">640</property>
    <property name="border_width">6</property>
    <child>
      <object class="GtkVBox" id="box_frmPreview3D">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxFormat4">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblSelect4">
                <property name="visible">True</property>
                <property name="label">Select 3D Format</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbFormat">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkPScaleToFit">
                <property name="visible">True</property>
                <property name="label">Scale to Fit</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkVPaned" id="vpanedPreview4">
            <property name="visible">True</property>
            <child>
              <object class="GtkScrolledWindow" id="scrStereoPreview">
                <property name="visible">True</property>
                <property name="height_request">260</property>
                <property name="hscrollbar_policy">automatic</property>
                <property name="vscrollbar_policy">automatic</property>
                <child>
                  <object class="GtkViewport" id="vpStereoPreview">
                    <property name="visible">True</property>
                    <child>
                      <object class="GtkImage" id="imgStereoPreview">
                        <property name="visible">True</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
              <packing><property name="resize">True</property><property name="shrink">False</property></packing>
            </child>
            <child>
              <object class="GtkHBox" id="boxEyes4">
                <property name="visible">True</property>
                <property name="homogeneous">True</property>
                <property name="spacing">6</property>
                <child>
                  <object class="GtkScrolledWindow" id="scrLeftPreview">
                    <property name="visible">True</property>
                    <property name="height_request">220</property>
                    <property name="hscrollbar_policy">automatic</property>
                    <property name="vscrollbar_policy">automatic</property>
                    <child>
                      <object class="GtkViewport" id="vpLeftPreview">
                        <property name="visible">True</property>
                        <child>
                          <object class="GtkImage" id="imgLeftPreview">
                            <property name="visible">True</property>
                          </object>
                        </child>
                      </object>
                    </child>
                  </object>
                </child>
                <child>
                  <object class="GtkScrolledWindow" id="scrRightPreview">
                    <property name="visible">True</property>
                    <property name="height_request">220</property>
                    <property name="hscrollbar_policy">automatic</property>
                    <property name="vscrollbar_policy">automatic</property>
                    <child>
                      <object class="GtkViewport" id="vpRightPreview">
                        <property name="visible">True</property>
                        <child>
                          <object class="GtkImage" id="imgRightPreview">
                            <property name="visible">True</property>
                          </object>
                        </child>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
              <packing><property name="resize">True</property><property name="shrink">False</property></packing>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHScale" id="sldFrame">
            <property name="adjustment">adjFrame</property>
            <property name="digits">0</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHButtonBox" id="bboxPreview4">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdPCancel">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
            </child>
            <child>
              <object class="GtkButton" id="cmdPApply">
                <property name="visible">True</property>
                <property name="label">gtk-apply</property>
                <property name="use_stock">True</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkAdjustment" id="adjAdjAmount">
    <property name="value">10</property>
    <property name="lower">1</property>
    <property name="upper">500</property>
    <property name="step_increment">1</property>
    <property name="page_increment">10</property>
  </object>
  <object class="GtkWindow" id="frmPreview3DSave">
    <property name="title">Preview and Save</property>
    <property name="default_width">820</property>
    <property name="default_height">620</property>
    <property name="border_width">6</property>
    <child>
      <object class="GtkVBox" id="box_frmPreview3DSave">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxFormatPS">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblSelectPS">
                <property name="visible">True</property>
                <property name="label">Select 3D Format</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbFormatPreviewSave">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkAutoUpdate">
                <property name="visible">True</property>
                <property name="label">Auto Update</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkPSResize">
                <property name="visible">True</property>
                <property name="label">Scale to Fit</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkScrolledWindow" id="frmPS_scrolled">
            <property name="visible">True</property>
            <property name="hscrollbar_policy">automatic</property>
            <property name="vscrollbar_policy">automatic</property>
            <child>
              <object class="GtkViewport" id="vpPreviewSave">
                <property name="visible">True</property>
                <child>
                  <object class="GtkImage" id="imgPreviewSave">
                    <property name="visible">True</property>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHBox" id="hboxAdj">
            <property name="spacing">4</property>
            <child>
              <object class="GtkImage" id="imgLeftPV">
                <property name="visible">True</property>
                <property name="stock">gtk-go-back</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdLeft">
                <property name="visible">True</property>
                <property name="label">Left</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkImage" id="imgUp">
                <property name="visible">True</property>
                <property name="stock">gtk-go-up</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdUp">
                <property name="visible">True</property>
                <property name="label">Up</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkImage" id="imgDown">
                <property name="visible">True</property>
                <property name="stock">gtk-go-down</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdDown">
                <property name="visible">True</property>
                <property name="label">Down</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkImage" id="imgRightPV">
                <property name="visible">True</property>
                <property name="stock">gtk-go-forward</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdRight">
                <property name="visible">True</property>
                <property name="label">Right</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblAdjAmount">
                <property name="visible">True</property>
                <property name="label">Step</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkSpinButton" id="scrAdjAmount">
                <property name="visible">True</property>
                <property name="adjustment">adjAdjAmount</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtonsPS">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkHBox" id="btnsVideo">
                <property name="spacing">2</property>
                <child>
                  <object class="GtkButton" id="cmdStepBack">
                    <property name="visible">True</property>
                    <property name="label">gtk-media-previous</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdStep">
                    <property name="visible">True</property>
                    <property name="label">gtk-media-next</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdPlay">
                    <property name="visible">True</property>
                    <property name="label">gtk-media-play</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdStop">
                    <property name="visible">True</property>
                    <property name="label">gtk-media-stop</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHButtonBox" id="bboxPS">
                <property name="visible">True</property>
                <property name="layout_style">end</property>
                <property name="spacing">6</property>
                <child>
                  <object class="GtkButton" id="cmdPSUpdate">
                    <property name="visible">True</property>
                    <property name="label">gtk-refresh</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdPSFullscreen">
                    <property name="visible">True</property>
                    <property name="label">gtk-fullscreen</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdPSSave">
                    <property name="visible">True</property>
                    <property name="label">gtk-save</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkButton" id="cmdPSClose">
                    <property name="visible">True</property>
                    <property name="label">gtk-close</property>
                    <property name="use_stock">True</property>
                  </object>
                </child>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkFileChooserDialog" id="frmImageLoad">
    <property name="title">Open Images</property>
    <property name="type_hint">dialog</property>
    <property name="action">open</property>
    <property name="select_multiple">True</property>
    <property name="default_width">760</property>
    <property name="default_height">520</property>
    <child internal-child="vbox">
      <object class="GtkVBox" id="vboxImageLoad">
        <property name="visible">True</property>
        <child internal-child="action_area">
          <object class="GtkHButtonBox" id="aaImageLoad">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <child>
              <object class="GtkButton" id="cmdILCancel">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
            </child>
            <child>
              <object class="GtkButton" id="cmdILOpen">
                <property name="visible">True</property>
                <property name="label">gtk-open</property>
                <property name="use_stock">True</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property><property name="pack_type">end</property></packing>
        </child>
      </object>
    </child>
  </object>
  <object class="GtkScrolledWindow" id="scrolledwindow1">
    <property name="visible">True</property>
    <property name="width_request">220</property>
    <property name="height_request">220</property>
    <property name="hscrollbar_policy">never</property>
    <property name="vscrollbar_policy">never</property>
    <child>
      <object class="GtkViewport" id="vpImagePreview">
        <property name="visible">True</property>
        <child>
          <object class="GtkImage" id="imgPreview">
            <property name="visible">True</property>
          </object>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkDialog" id="frmImageSave">
    <property name="title">Save Image</property>
    <property name="type_hint">dialog</property>
    <property name="border_width">6</property>
    <child internal-child="vbox">
      <object class="GtkVBox" id="vboxImageSave">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkLabel" id="lblFileSaveFormat">
            <property name="visible">True</property>
            <property name="label">File format:</property>
            <property name="xalign">0</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkComboBoxText" id="cmbFileSaveFormat">
            <property name="visible">True</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child internal-child="action_area">
          <object class="GtkHButtonBox" id="aaImageSave">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <child>
              <object class="GtkButton" id="cmdISCancel">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
            </child>
            <child>
              <object class="GtkButton" id="cmdISSave">
                <property name="visible">True</property>
                <property name="label">gtk-save</property>
                <property name="use_stock">True</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property><property name="pack_type">end</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmVideoPlay1">
    <property name="title">Video Player</property>
    <property name="border_width">8</property>
    <property name="default_width">520</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoPlay1">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxSource1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkRadioButton" id="optPlayFile1">
                <property name="visible">True</property>
                <property name="label">File</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkRadioButton" id="optPlayDVD1">
                <property name="visible">True</property>
                <property name="label">DVD</property>
                <property name="group">optPlayFile1</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxInput1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdSelect1">
                <property name="visible">True</property>
                <property name="label">Open 3D Video</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdSelectMulti1">
                <property name="visible">True</property>
                <property name="label">Open Dual 3D Video (Fuji)</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblInput1">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxInputFormat1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblInputFormat1">
                <property name="visible">True</property>
                <property name="label">Input: Select 3D Format</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbInput1">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxDisplayFormat1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblDisplayFormat1">
                <property name="visible">True</property>
                <property name="label">Display: Select 3D Format</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbOutput1">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxPlayFrom1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblPlayFrom1">
                <property name="visible">True</property>
                <property name="label">Start at time (s)</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtFromTime1">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkOverride1">
                <property name="visible">False</property>
                <property name="label">Override Frame Rate</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtOverride1">
                <property name="visible">False</property>
                <property name="width_chars">6</property>
                <property name="text">25</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxOptions1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkScale1">
                <property name="visible">True</property>
                <property name="label">Scale to Fit</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkSwap1">
                <property name="visible">True</property>
                <property name="label">Swap the left and right images.</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxOptions1b">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkSound1">
                <property name="visible">True</property>
                <property name="label">Sound</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkHighQuality">
                <property name="visible">True</property>
                <property name="label">High Quality</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtons1">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdFilters1">
                <property name="visible">True</property>
                <property name="label">Filters</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblSpace1">
                <property name="visible">True</property>
                <property name="label"></property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdPlay1">
                <property name="visible">True</property>
                <property name="label">Play</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClose1">
                <property name="visible">True</property>
                <property name="label">Close</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>
  <object class="GtkWindow" id="frmVideoEdit3">
    <property name="title">Convert 3D Video</property>
    <property name="border_width">8</property>
    <property name="default_width">520</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoEdit3">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxInput3">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdOpenInput3">
                <property name="visible">True</property>
                <property name="label">Select Input File</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblInput3">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbInput3">
                <property name="visible">False</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxOutput3">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdOpenOutput3">
                <property name="visible">True</property>
                <property name="label">Select Output File</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblOutput3">
                <property name="visible">True</property>
                <property name="label">Select 3D Format</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbOutput3">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxStart3">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblStart3">
                <property name="visible">True</property>
                <property name="label">Start at Frame</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtFromTime3">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkStop3">
                <property name="visible">True</property>
                <property name="label">Stop After Frames</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtStopAfter3">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxAudio3">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkAudio3">
                <property name="visible">True</property>
                <property name="label">Save Audio</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtons3">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdFilters3">
                <property name="visible">True</property>
                <property name="label">Filters</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblSpace3">
                <property name="visible">True</property>
                <property name="label"></property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdConvert3">
                <property name="visible">True</property>
                <property name="label">Convert</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClose3">
                <property name="visible">True</property>
                <property name="label">Close</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmVideoSync4">
    <property name="title">frmVideoSync4</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoSync4">
        <property name="visible">True</property>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmVideoCombine5">
    <property name="title">Combine Left and Right Videos</property>
    <property name="border_width">8</property>
    <property name="default_width">520</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoCombine5">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxLeft5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdLeftInput5">
                <property name="visible">True</property>
                <property name="label">Left Video</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblLeftInput5">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxRight5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdRightInput5">
                <property name="visible">True</property>
                <property name="label">Right Video</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblRightInput5">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxOutput5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmd3DImage5">
                <property name="visible">True</property>
                <property name="label">Select Output File</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lbl3DImage5">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbFormat5">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxStart5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblStart5">
                <property name="visible">True</property>
                <property name="label">Start at Frame</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtFromTime5">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblDelay5">
                <property name="visible">True</property>
                <property name="label">Offset (frames)</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtDelay5">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxStop5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkStop5">
                <property name="visible">True</property>
                <property name="label">Stop After Frames</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtStopAfter5">
                <property name="visible">True</property>
                <property name="width_chars">8</property>
                <property name="text">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkAudio5">
                <property name="visible">True</property>
                <property name="label">Save Audio</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtons5">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdFilters5">
                <property name="visible">True</property>
                <property name="label">Filters</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblSpace5">
                <property name="visible">True</property>
                <property name="label"></property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdGo5">
                <property name="visible">True</property>
                <property name="label">Go</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClose5">
                <property name="visible">True</property>
                <property name="label">Close</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkAdjustment" id="adjDepth6">
    <property name="lower">0</property><property name="upper">2</property><property name="value">0.5</property>
    <property name="step_increment">0.05</property><property name="page_increment">0.25</property>
  </object>
  <object class="GtkAdjustment" id="adjPostProcess6">
    <property name="lower">0</property><property name="upper">5</property><property name="value">4</property>
    <property name="step_increment">1</property><property name="page_increment">1</property>
  </object>
  <object class="GtkWindow" id="frmVideoToStereo6">
    <property name="title">2D to 3D Video (Auto)</property>
    <property name="border_width">8</property>
    <property name="default_width">560</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoToStereo6">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxOutput6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdOpenOutput6">
                <property name="visible">True</property>
                <property name="label">Select Output File</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblOutput6">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbOutput6">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxDepth6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblDepth6">
                <property name="visible">True</property>
                <property name="label">Depth</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="sclDepth6">
                <property name="visible">True</property>
                <property name="adjustment">adjDepth6</property>
                <property name="digits">2</property>
                <property name="value_pos">right</property>
                <property name="width_request">220</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxMode6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblMode6">
                <property name="visible">True</property>
                <property name="label">Processing</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="sclPostProcess6">
                <property name="visible">True</property>
                <property name="adjustment">adjPostProcess6</property>
                <property name="digits">0</property>
                <property name="value_pos">right</property>
                <property name="width_request">220</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxModeHelp6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblModeHelp6">
                <property name="visible">True</property>
                <property name="label">0: frame shift while the camera pans; 1 to 5: a rendered view, from fastest to finest</property>
                <property name="xalign">0</property>
                <property name="wrap">True</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxChecks6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkProduceDMap6">
                <property name="visible">True</property>
                <property name="label">Output Depth Map</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkAudio6">
                <property name="visible">True</property>
                <property name="label">Save Audio</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxColMap6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkColourMap6">
                <property name="visible">True</property>
                <property name="label">Use Colour Map</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdLoadMap6">
                <property name="visible">True</property>
                <property name="label">Load Colour Map</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblColMap6">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtons6">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblSpace6">
                <property name="visible">True</property>
                <property name="label"></property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdConvert6">
                <property name="visible">True</property>
                <property name="label">Convert</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClose6">
                <property name="visible">True</property>
                <property name="label">Close</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkAdjustment" id="adjDepth11">
    <property name="lower">0</property><property name="upper">2</property><property name="value">1</property>
    <property name="step_increment">0.05</property><property name="page_increment">0.25</property>
  </object>
  <object class="GtkWindow" id="frmVideoToStereoMan11">
    <property name="title">2D to 3D Video (Manual)</property>
    <property name="border_width">8</property>
    <property name="default_width">560</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_frmVideoToStereoMan11">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxOutput11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdOpenOutput11">
                <property name="visible">True</property>
                <property name="label">Select Output File</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="lblOutput11">
                <property name="visible">True</property>
                <property name="label">Not Selected</property>
                <property name="xalign">0</property>
                <property name="ellipsize">start</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkComboBoxText" id="cmbOutput11">
                <property name="visible">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxDepth11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="label40">
                <property name="visible">True</property>
                <property name="label">Depth</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="label41">
                <property name="visible">True</property>
                <property name="label">Flat</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="sclDepth11">
                <property name="visible">True</property>
                <property name="adjustment">adjDepth11</property>
                <property name="digits">2</property>
                <property name="value_pos">right</property>
                <property name="width_request">220</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkLabel" id="label42">
                <property name="visible">True</property>
                <property name="label">Deep</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxDepthMap11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkDepthMap11">
                <property name="visible">True</property>
                <property name="label">Output Depth Map</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxMode11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkRadioButton" id="optInteractive11">
                <property name="visible">True</property>
                <property name="label">Interactive</property>
                <property name="draw_indicator">True</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkRadioButton" id="optOffline11">
                <property name="visible">True</property>
                <property name="label">Offline</property>
                <property name="draw_indicator">True</property>
                <property name="group">optInteractive11</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkRadioButton" id="optSave11">
                <property name="visible">True</property>
                <property name="label">Save Keyframes</property>
                <property name="draw_indicator">True</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkRadioButton" id="optLoad11">
                <property name="visible">True</property>
                <property name="label">Load Keyframes</property>
                <property name="draw_indicator">True</property>
                <property name="group">optSave11</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxEditor11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkEditor11">
                <property name="visible">True</property>
                <property name="label">Launch Editor</property>
                <property name="active">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkEntry" id="txtEditor11">
                <property name="visible">True</property>
                <property name="width_chars">24</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxEdit11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkEditAll11">
                <property name="visible">True</property>
                <property name="label">Edit All Frames</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkTransparent11">
                <property name="visible">True</property>
                <property name="label">Show Frame While Editing</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxEngine11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkTrack11">
                <property name="visible">True</property>
                <property name="label">Track From Previous Frame</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkHQ11">
                <property name="visible">True</property>
                <property name="label">Reset Tracking Every Frame</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxEngine11b">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkPostProc11">
                <property name="visible">True</property>
                <property name="label">Match Depth To Frame</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkGuess11">
                <property name="visible">True</property>
                <property name="label">Guess Unmatched Pixels</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxButtons11">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblSpace11">
                <property name="visible">True</property>
                <property name="label"></property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">True</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdConvert11">
                <property name="visible">True</property>
                <property name="label">Convert</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClose11">
                <property name="visible">True</property>
                <property name="label">Close</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmBatchCombine8">
    <property name="title">Batch Combine</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkVBox" id="box_frmBatchCombine8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkHBox" id="boxLists8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkVBox" id="boxLeft8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblLeft8">
    <property name="visible">True</property>
    <property name="label">Left pictures</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkScrolledWindow" id="scrLeft8">
    <property name="visible">True</property>
    <property name="width_request">260</property>
    <property name="height_request">260</property>
    <property name="hscrollbar_policy">automatic</property>
    <property name="vscrollbar_policy">automatic</property>
    <property name="shadow_type">in</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxLeftButtons8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdAddLeft8">
    <property name="visible">True</property>
    <property name="label">Add</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRemoveLeft8">
    <property name="visible">True</property>
    <property name="label">Remove</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClearLeft8">
    <property name="visible">True</property>
    <property name="label">Clear</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkVBox" id="boxRight8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblRight8">
    <property name="visible">True</property>
    <property name="label">Right pictures</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkScrolledWindow" id="scrRight8">
    <property name="visible">True</property>
    <property name="width_request">260</property>
    <property name="height_request">260</property>
    <property name="hscrollbar_policy">automatic</property>
    <property name="vscrollbar_policy">automatic</property>
    <property name="shadow_type">in</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxRightButtons8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdAddRight8">
    <property name="visible">True</property>
    <property name="label">Add</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRemoveRight8">
    <property name="visible">True</property>
    <property name="label">Remove</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClearRight8">
    <property name="visible">True</property>
    <property name="label">Clear</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkFrame" id="frmPreview8">
    <property name="visible">True</property>
    <property name="label">Preview</property>
  <child>
  <object class="GtkImage" id="imgPreview8">
    <property name="visible">True</property>
    <property name="width_request">260</property>
    <property name="height_request">200</property>
  </object>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxFormat8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblFormat8">
    <property name="visible">True</property>
    <property name="label">Select 3D Format</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbFormat8">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblExt8">
    <property name="visible">True</property>
    <property name="label">File type</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbExt8">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblPrefix8">
    <property name="visible">True</property>
    <property name="label">Prefix</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkEntry" id="txtPrefix8">
    <property name="visible">True</property>
    <property name="text"></property>
    <property name="width_chars">12</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxButtons8">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdFilters8">
    <property name="visible">True</property>
    <property name="label">Filters</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblSpace8">
    <property name="visible">True</property>
    <property name="label"></property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdCombine8">
    <property name="visible">True</property>
    <property name="label">Combine</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdCancel8">
    <property name="visible">True</property>
    <property name="label">Cancel</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  </object>

  <object class="GtkWindow" id="frmBatchConvert10">
    <property name="title">Batch Convert</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkVBox" id="box_frmBatchConvert10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkHBox" id="boxLists10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkVBox" id="boxList10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblList10">
    <property name="visible">True</property>
    <property name="label">Pictures</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkScrolledWindow" id="scrList10">
    <property name="visible">True</property>
    <property name="width_request">320</property>
    <property name="height_request">260</property>
    <property name="hscrollbar_policy">automatic</property>
    <property name="vscrollbar_policy">automatic</property>
    <property name="shadow_type">in</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxListButtons10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdAdd10">
    <property name="visible">True</property>
    <property name="label">Add</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRemove10">
    <property name="visible">True</property>
    <property name="label">Remove</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClear10">
    <property name="visible">True</property>
    <property name="label">Clear</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkFrame" id="frmPreview10">
    <property name="visible">True</property>
    <property name="label">Preview</property>
  <child>
  <object class="GtkImage" id="imgPreview10">
    <property name="visible">True</property>
    <property name="width_request">260</property>
    <property name="height_request">200</property>
  </object>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxFormats10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblInputFormat10">
    <property name="visible">True</property>
    <property name="label">Input</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbInputFormat10">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblOutputFormat10">
    <property name="visible">True</property>
    <property name="label">Output</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbOutputFormat10">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxExt10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblExt10">
    <property name="visible">True</property>
    <property name="label">File type</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbExt10">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblPrefix10">
    <property name="visible">True</property>
    <property name="label">Prefix</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkEntry" id="txtPrefix10">
    <property name="visible">True</property>
    <property name="text"></property>
    <property name="width_chars">12</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxVideo10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkCheckButton" id="chkToVideo10">
    <property name="visible">True</property>
    <property name="label">Images to video</property>
    <property name="draw_indicator">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblFPS10">
    <property name="visible">True</property>
    <property name="label">Frame rate</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkEntry" id="txtFPS10">
    <property name="visible">True</property>
    <property name="text">30</property>
    <property name="width_chars">6</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdVideoFilename10">
    <property name="visible">True</property>
    <property name="label">Video File</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblVideoFilename10">
    <property name="visible">True</property>
    <property name="label">Not Selected</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkExpander" id="expander5">
    <property name="visible">True</property>
    <property name="label">More</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxButtons10">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdFilters10">
    <property name="visible">True</property>
    <property name="label">Filters</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblSpace10">
    <property name="visible">True</property>
    <property name="label"></property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdConvert10">
    <property name="visible">True</property>
    <property name="label">Convert</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdCancel10">
    <property name="visible">True</property>
    <property name="label">Cancel</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  </object>

  <object class="GtkWindow" id="frmSlideshow12">
    <property name="title">Slideshow</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkVBox" id="box_frmSlideshow12">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkScrolledWindow" id="scrList12">
    <property name="visible">True</property>
    <property name="width_request">460</property>
    <property name="height_request">260</property>
    <property name="hscrollbar_policy">automatic</property>
    <property name="vscrollbar_policy">automatic</property>
    <property name="shadow_type">in</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxListButtons12">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdAdd12">
    <property name="visible">True</property>
    <property name="label">Add</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRemove12">
    <property name="visible">True</property>
    <property name="label">Remove</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClear12">
    <property name="visible">True</property>
    <property name="label">Clear</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblSpace12a">
    <property name="visible">True</property>
    <property name="label"></property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdLoad12">
    <property name="visible">True</property>
    <property name="label">Load</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdSave12">
    <property name="visible">True</property>
    <property name="label">Save</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxFormat12">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkLabel" id="lblFormat12">
    <property name="visible">True</property>
    <property name="label">Select 3D Format</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkComboBoxText" id="cmbOutputFormat12">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxButtons12">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdFilters12">
    <property name="visible">True</property>
    <property name="label">Filters</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblSpace12">
    <property name="visible">True</property>
    <property name="label"></property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdView12">
    <property name="visible">True</property>
    <property name="label">View</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClose12">
    <property name="visible">True</property>
    <property name="label">Close</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  </object>

  <object class="GtkWindow" id="frmConfig13">
    <property name="title">Configuration</property>
    <property name="border_width">8</property>
    <child>
      <object class="GtkVBox" id="box_frmConfig13">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkFrame" id="frmResolution13">
            <property name="visible">True</property>
            <property name="label">Page-flipped displays</property>
            <child>
              <object class="GtkHBox" id="boxResolution13">
                <property name="visible">True</property>
                <property name="spacing">6</property>
                <property name="border_width">6</property>
                <child>
                  <object class="GtkCheckButton" id="chkResolution13">
                    <property name="visible">True</property>
                    <property name="label">Use this resolution:</property>
                    <property name="tooltip_text">Page-flipped displays switch the screen to this resolution instead of keeping the screen's own.</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkEntry" id="txtHRes13">
                    <property name="visible">True</property>
                    <property name="width_chars">6</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkLabel" id="lblBy13">
                    <property name="visible">True</property>
                    <property name="label">x</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkEntry" id="txtVRes13">
                    <property name="visible">True</property>
                    <property name="width_chars">6</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkCheckButton" id="chkDisableDShow13">
            <property name="visible">True</property>
            <property name="label">Do not use the system video decoder (GStreamer)</property>
            <property name="tooltip_text">Videos are then opened by the FFmpeg decoder only.</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxLists13">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkScrolledWindow" id="scrAvailable13">
                <property name="visible">True</property>
                <property name="width_request">230</property>
                <property name="height_request">300</property>
                <property name="hscrollbar_policy">never</property>
                <property name="vscrollbar_policy">automatic</property>
                <property name="shadow_type">in</property>
              </object>
            </child>
            <child>
              <object class="GtkVBox" id="boxListButtons13">
                <property name="visible">True</property>
                <property name="spacing">6</property>
                <child>
                  <object class="GtkButton" id="cmdAdd13">
                    <property name="visible">True</property>
                    <property name="label">Add &gt;</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkButton" id="cmdRemove13">
                    <property name="visible">True</property>
                    <property name="label">&lt; Remove</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkButton" id="cmdAddAll13">
                    <property name="visible">True</property>
                    <property name="label">Defaults</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkButton" id="cmdRemoveAll13">
                    <property name="visible">True</property>
                    <property name="label">Remove All</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkScrolledWindow" id="scrToApply13">
                <property name="visible">True</property>
                <property name="width_request">230</property>
                <property name="height_request">300</property>
                <property name="hscrollbar_policy">never</property>
                <property name="vscrollbar_policy">automatic</property>
                <property name="shadow_type">in</property>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHButtonBox" id="bboxConfig13">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdCancel13">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
            </child>
            <child>
              <object class="GtkButton" id="cmdOK13">
                <property name="visible">True</property>
                <property name="label">gtk-ok</property>
                <property name="use_stock">True</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmWizard15">
    <property name="title">Wizard</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkVBox" id="box_frmWizard15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgHeader15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkNotebook" id="nbWizard15">
    <property name="visible">True</property>
  <child>
  <object class="GtkVBox" id="boxCue15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkLabel" id="lblCue15">
    <property name="visible">True</property>
    <property name="label">Turn one 2D picture into 3D: open it, pick the kind of scene, then save.</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowCue15a">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdLoadLeftA15">
    <property name="visible">True</property>
    <property name="label">1. Open 2D Picture</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowCue15b">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkVBox" id="colLand15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgLand15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdLandscape15">
    <property name="visible">True</property>
    <property name="label">2. Landscape</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkVBox" id="colPort15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgPort15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdPortrait15">
    <property name="visible">True</property>
    <property name="label">2. Portrait</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkVBox" id="colGeneric15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgGeneric15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdGeneric15">
    <property name="visible">True</property>
    <property name="label">2. Generic</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowCue15c">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdSaveA15">
    <property name="visible">True</property>
    <property name="label">3. Preview and Save</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  <child type="tab">
  <object class="GtkLabel" id="tabCue15">
    <property name="visible">True</property>
    <property name="label">2D to 3D</property>
    <property name="xalign">0.5</property>
  </object>
  </child>
  <child>
  <object class="GtkVBox" id="boxDMap15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkLabel" id="lblDMap15">
    <property name="visible">True</property>
    <property name="label">Make 3D from a 2D picture and its depth map (white near, black far).</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowDMap15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgDMap15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkVBox" id="colDMap15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdLoadLeftB15">
    <property name="visible">True</property>
    <property name="label">1. Open 2D Picture</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdLoadRightB15">
    <property name="visible">True</property>
    <property name="label">2. Open Depth Map</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdConvert15">
    <property name="visible">True</property>
    <property name="label">3. Make 3D</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdSaveB15">
    <property name="visible">True</property>
    <property name="label">4. Preview and Save</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  <child type="tab">
  <object class="GtkLabel" id="tabDMap15">
    <property name="visible">True</property>
    <property name="label">Depth Map</property>
    <property name="xalign">0.5</property>
  </object>
  </child>
  <child>
  <object class="GtkVBox" id="boxAlign15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkLabel" id="lblAlign15">
    <property name="visible">True</property>
    <property name="label">Line up two photos taken side by side: open the left and the right one, then align.</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowAlign15a">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdLoadLeftC15">
    <property name="visible">True</property>
    <property name="label">1. Open Left Photo</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdLoadRightC15">
    <property name="visible">True</property>
    <property name="label">2. Open Right Photo</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowAlign15b">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdAlign15">
    <property name="visible">True</property>
    <property name="label">3. Align Vertically</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRotate15">
    <property name="visible">True</property>
    <property name="label">Correct Rotation</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowAlign15c">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdSaveC15">
    <property name="visible">True</property>
    <property name="label">4. Preview and Save</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  <child type="tab">
  <object class="GtkLabel" id="tabAlign15">
    <property name="visible">True</property>
    <property name="label">Align Photos</property>
    <property name="xalign">0.5</property>
  </object>
  </child>
  <child>
  <object class="GtkVBox" id="boxRepair15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkLabel" id="lblRepair15">
    <property name="visible">True</property>
    <property name="label">Repair the colours of a red/cyan anaglyph.</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowRepair15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkImage" id="imgGlasses15">
    <property name="visible">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkVBox" id="colRepair15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdLoad3D15">
    <property name="visible">True</property>
    <property name="label">1. Open 3D Image</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdRepair15">
    <property name="visible">True</property>
    <property name="label">2. Repair Anaglyph</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdSaveD15">
    <property name="visible">True</property>
    <property name="label">3. Preview and Save</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  <child type="tab">
  <object class="GtkLabel" id="tabRepair15">
    <property name="visible">True</property>
    <property name="label">Repair Anaglyph</property>
    <property name="xalign">0.5</property>
  </object>
  </child>
  <child>
  <object class="GtkVBox" id="boxVideo15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
    <property name="border_width">8</property>
  <child>
  <object class="GtkLabel" id="lblVideo15">
    <property name="visible">True</property>
    <property name="label">Turn a 2D video into 3D.</property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="rowVideo15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkButton" id="cmdLoad3DVid15">
    <property name="visible">True</property>
    <property name="label">1. Open 2D Video</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdSaveVid15">
    <property name="visible">True</property>
    <property name="label">2. Convert to 3D</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  <child type="tab">
  <object class="GtkLabel" id="tabVideo15">
    <property name="visible">True</property>
    <property name="label">Video</property>
    <property name="xalign">0.5</property>
  </object>
  </child>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkHBox" id="boxButtons15">
    <property name="visible">True</property>
    <property name="spacing">6</property>
  <child>
  <object class="GtkCheckButton" id="chkShow15">
    <property name="visible">True</property>
    <property name="label">Show this wizard when the program starts</property>
    <property name="draw_indicator">True</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  <child>
  <object class="GtkLabel" id="lblSpace15">
    <property name="visible">True</property>
    <property name="label"></property>
    <property name="xalign">0</property>
  </object>
  <packing><property name="expand">True</property></packing>
  </child>
  <child>
  <object class="GtkButton" id="cmdClose15">
    <property name="visible">True</property>
    <property name="label">Close</property>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  <packing><property name="expand">False</property></packing>
  </child>
  </object>
  </child>
  </object>

  <object class="GtkWindow" id="frmRepair16">
    <property name="title">Colour Channels</property>
    <property name="border_width">8</property>
    <property name="deletable">False</property>
    <child>
      <object class="GtkVBox" id="box_frmRepair16">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkHBox" id="boxViews16">
            <property name="visible">True</property>
            <property name="spacing">8</property>
            <child>
              <object class="GtkVBox" id="boxLeft16">
                <property name="visible">True</property>
                <property name="spacing">4</property>
                <child>
                  <object class="GtkLabel" id="lblLeft16">
                    <property name="visible">True</property>
                    <property name="label">Left image channels</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optRedLeft16">
                    <property name="visible">True</property>
                    <property name="label">Red</property>
                  </object>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optGreenLeft16">
                    <property name="visible">True</property>
                    <property name="label">Green</property>
                  </object>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optBlueLeft16">
                    <property name="visible">True</property>
                    <property name="label">Blue</property>
                  </object>
                </child>
                <child>
                  <object class="GtkViewport" id="viewLeft16">
                    <property name="visible">True</property>
                    <property name="width_request">240</property>
                    <property name="height_request">180</property>
                    <child>
                      <object class="GtkImage" id="imgLeft16">
                        <property name="visible">True</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
            </child>
            <child>
              <object class="GtkVBox" id="boxRight16">
                <property name="visible">True</property>
                <property name="spacing">4</property>
                <child>
                  <object class="GtkLabel" id="lblRight16">
                    <property name="visible">True</property>
                    <property name="label">Right image channels</property>
                  </object>
                  <packing><property name="expand">False</property></packing>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optRedRight16">
                    <property name="visible">True</property>
                    <property name="label">Red</property>
                  </object>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optGreenRight16">
                    <property name="visible">True</property>
                    <property name="label">Green</property>
                  </object>
                </child>
                <child>
                  <object class="GtkCheckButton" id="optBlueRight16">
                    <property name="visible">True</property>
                    <property name="label">Blue</property>
                  </object>
                </child>
                <child>
                  <object class="GtkViewport" id="viewRight16">
                    <property name="visible">True</property>
                    <property name="width_request">240</property>
                    <property name="height_request">180</property>
                    <child>
                      <object class="GtkImage" id="imgRight16">
                        <property name="visible">True</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHButtonBox" id="boxButtons16">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <child>
              <object class="GtkButton" id="cmdApply16">
                <property name="visible">True</property>
                <property name="label">Apply</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkAdjustment" id="adjscrMin17">
    <property name="lower">0</property><property name="upper">255</property><property name="value">0</property>
    <property name="step_increment">1</property><property name="page_increment">10</property>
  </object>
  <object class="GtkAdjustment" id="adjscrMax17">
    <property name="lower">0</property><property name="upper">255</property><property name="value">255</property>
    <property name="step_increment">1</property><property name="page_increment">10</property>
  </object>
  <object class="GtkAdjustment" id="adjscrGamma17">
    <property name="lower">0.1</property><property name="upper">5</property><property name="value">1</property>
    <property name="step_increment">0.05</property><property name="page_increment">0.5</property>
  </object>
  <object class="GtkWindow" id="frmGamma17">
    <property name="title">Gamma</property>
    <property name="border_width">8</property>
    <property name="deletable">False</property>
    <child>
      <object class="GtkVBox" id="box_frmGamma17">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkViewport" id="viewport17">
            <property name="visible">True</property>
            <property name="width_request">400</property>
            <property name="height_request">300</property>
            <child>
              <object class="GtkImage" id="image17">
                <property name="visible">True</property>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkHBox" id="boxscrMin17">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblscrMin17">
                <property name="visible">True</property>
                <property name="label">Minimum</property>
                <property name="width_chars">10</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="scrMin17">
                <property name="visible">True</property>
                <property name="adjustment">adjscrMin17</property>
                <property name="digits">0</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxscrMax17">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblscrMax17">
                <property name="visible">True</property>
                <property name="label">Maximum</property>
                <property name="width_chars">10</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="scrMax17">
                <property name="visible">True</property>
                <property name="adjustment">adjscrMax17</property>
                <property name="digits">0</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxscrGamma17">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkLabel" id="lblscrGamma17">
                <property name="visible">True</property>
                <property name="label">Gamma</property>
                <property name="width_chars">10</property>
                <property name="xalign">0</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkHScale" id="scrGamma17">
                <property name="visible">True</property>
                <property name="adjustment">adjscrGamma17</property>
                <property name="digits">2</property>
              </object>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHButtonBox" id="boxButtons17">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdPreview17">
                <property name="visible">True</property>
                <property name="label">Preview</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdApply17">
                <property name="visible">True</property>
                <property name="label">Apply</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmProgress2">
    <property name="title">Progress</property>
    <property name="default_width">420</property>
    <property name="border_width">8</property>
    <child>
      <object class="GtkVBox" id="box_frmProgress2">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkLabel" id="lblTask2">
            <property name="visible">True</property>
            <property name="xalign">0</property>
          </object>
        </child>
        <child>
          <object class="GtkProgressBar" id="prgProgress2">
            <property name="visible">True</property>
          </object>
        </child>
        <child>
          <object class="GtkLabel" id="lblETA2">
            <property name="visible">True</property>
            <property name="xalign">0</property>
          </object>
        </child>
        <child>
          <object class="GtkHBox" id="boxProgressButtons2">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkCheckButton" id="chkDisplayFrames2">
                <property name="visible">True</property>
                <property name="label">Display Frames</property>
              </object>
            </child>
            <child>
              <object class="GtkCheckButton" id="chkPause2">
                <property name="visible">True</property>
                <property name="label">Pause</property>
              </object>
            </child>
            <child>
              <object class="GtkButton" id="cmdCancel2">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="frmFilters7">
    <property name="title">Filters</property>
    <property name="default_width">720</property>
    <property name="default_height">480</property>
    <property name="border_width">6</property>
    <child>
      <object class="GtkVBox" id="box_frmFilters7">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkLabel" id="lblPurpose7">
            <property name="visible">True</property>
            <property name="xalign">0</property>
            <property name="wrap">True</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHBox" id="boxLists7">
            <property name="visible">True</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkScrolledWindow" id="scrAvailable7">
                <property name="visible">True</property>
                <property name="hscrollbar_policy">automatic</property>
                <property name="vscrollbar_policy">automatic</property>
                <property name="shadow_type">in</property>
                <child>
                  <object class="GtkTreeView" id="tvAvailable7">
                    <property name="visible">True</property>
                  </object>
                </child>
              </object>
            </child>
            <child>
              <object class="GtkVButtonBox" id="boxButtons7">
                <property name="visible">True</property>
                <property name="layout_style">start</property>
                <property name="spacing">4</property>
            <child>
              <object class="GtkButton" id="cmdAdd7">
                <property name="visible">True</property>
                <property name="label">Add</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdRemove7">
                <property name="visible">True</property>
                <property name="label">Remove</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdUp7">
                <property name="visible">True</property>
                <property name="label">Move Up</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdDown7">
                <property name="visible">True</property>
                <property name="label">Move Down</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdClear7">
                <property name="visible">True</property>
                <property name="label">Clear</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdLoad7">
                <property name="visible">True</property>
                <property name="label">Load</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdSave7">
                <property name="visible">True</property>
                <property name="label">Save</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdSetStart7">
                <property name="visible">True</property>
                <property name="label">Set Start</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdSetEnd7">
                <property name="visible">True</property>
                <property name="label">Set End</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkScrolledWindow" id="scrToApply7">
                <property name="visible">True</property>
                <property name="hscrollbar_policy">automatic</property>
                <property name="vscrollbar_policy">automatic</property>
                <property name="shadow_type">in</property>
                <child>
                  <object class="GtkTreeView" id="tvToApply7">
                    <property name="visible">True</property>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkLabel" id="lblDesc7">
            <property name="visible">True</property>
            <property name="xalign">0</property>
            <property name="wrap">True</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkLabel" id="lblDetails7">
            <property name="visible">True</property>
            <property name="xalign">0</property>
            <property name="wrap">True</property>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
        <child>
          <object class="GtkHButtonBox" id="boxDone7">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <child>
              <object class="GtkButton" id="cmdRunList7">
                <property name="visible">True</property>
                <property name="label">Run on Pair</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdDone7">
                <property name="visible">True</property>
                <property name="label">Done</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
          <packing><property name="expand">False</property></packing>
        </child>
      </object>
    </child>
  </object>

  <object class="GtkWindow" id="dlgInputBox9">
    <property name="title">Vistereon</property>
    <property name="border_width">8</property>
    <property name="window_position">center</property>
    <child>
      <object class="GtkVBox" id="box_dlgInputBox9">
        <property name="visible">True</property>
        <property name="spacing">6</property>
        <child>
          <object class="GtkLabel" id="lblDesc9">
            <property name="visible">True</property>
            <property name="xalign">0</property>
            <property name="wrap">True</property>
          </object>
        </child>
        <child>
          <object class="GtkEntry" id="txtValue9">
            <property name="visible">True</property>
            <property name="activates_default">True</property>
          </object>
        </child>
        <child>
          <object class="GtkHButtonBox" id="boxButtons9">
            <property name="visible">True</property>
            <property name="layout_style">end</property>
            <property name="spacing">6</property>
            <child>
              <object class="GtkButton" id="cmdCancel9">
                <property name="visible">True</property>
                <property name="label">gtk-cancel</property>
                <property name="use_stock">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
            <child>
              <object class="GtkButton" id="cmdOK9">
                <property name="visible">True</property>
                <property name="can_default">True</property>
                <property name="has_default">True</property>
                <property name="label">gtk-ok</property>
                <property name="use_stock">True</property>
              </object>
              <packing><property name="expand">False</property></packing>
            </child>
          </object>
        </child>
      </object>
    </child>
  </object>

</interface>
